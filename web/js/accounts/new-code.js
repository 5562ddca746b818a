// "Wyślij kod ponownie": a new verification code for an unverified account named by e-mail or
// ID in the verification panel. The code is stored (the old one stops working) as an account
// action on the latest version, then mailed to the account's own stored address. The answer is
// the same text whether or not such an account exists, so the button tells nobody which e-mails
// have accounts. At most one new code a minute per account: the time of the last one is stored
// beside the code, so every page keeps to it; a press within the minute is told when to try again.
import { ACCOUNT_ACTION_SILENT, ACCOUNT_ACTION_UNCHANGED, findUserByIdOrEmail, runAccountChange } from "./account-document.js";
import { genVerifyCode, sendVerifyMail } from "./registration.js";
import { SENDING_TEXT, onePress } from "../shell/one-press.js";
import { errorText, fieldValue, setText } from "../shell/shell.js";
import { storedText } from "../store/stored-values.js";

const NEW_CODE_COMMIT_MESSAGE = "Plotnix – new verification code";
const NEW_CODE_INTERVAL_MS = 60 * 1000;
export const NEW_CODE_NEUTRAL_TEXT = "Jeśli takie konto czeka na weryfikację, wysłaliśmy na jego adres e-mail nowy kod.";

function tooSoonText(waitMs) {
  return "Nowy kod można wysłać raz na minutę – spróbuj ponownie za " + Math.max(1, Math.ceil(waitMs / 1000)) + " s.";
}

// When the account's last code was sent, in ms: the stored time of the last new code, else the
// account's creation (its first code); null when neither reads as a time. A time ahead of this
// page's clock by more than the interval (another page's clock, or a hand edit) does not count,
// so that nobody can keep an account from ever getting a code.
function lastCodeTime(user, now) {
  for (const value of [user.verifyCodeSentAt, user.createdAt]) {
    const text = storedText(value);
    const time = text === null ? NaN : new Date(text).getTime();
    if (!Number.isNaN(time)) return time - now > NEW_CODE_INTERVAL_MS ? null : time;
  }
  return null;
}

// Names typed into this page and when their last press was: a second press within the minute
// gets the same answer whether or not the account exists.
const pressedNames = new Map();

function pageWaitMs(who, now) {
  const last = pressedNames.get(who.toLowerCase());
  return last === undefined ? 0 : last + NEW_CODE_INTERVAL_MS - now;
}

// The change of one press: the code and its time are drawn at the press, so a try after a lost
// answer finds them stored and changes nothing. `outcome.user` is the account to mail.
function newCodeChange(who, code, sentAt, outcome) {
  return () => {
    outcome.user = null;
    const user = findUserByIdOrEmail(who);
    if (!user || user.deleted || user.verified === true) return ACCOUNT_ACTION_SILENT;
    if (storedText(user.verifyCode) === code && user.verifyCodeSentAt === sentAt) {
      outcome.user = user;
      return null;
    }
    const now = Date.now();
    const last = lastCodeTime(user, now);
    if (last !== null && now - last < NEW_CODE_INTERVAL_MS) return tooSoonText(last + NEW_CODE_INTERVAL_MS - now);
    user.verifyCode = code;
    user.verifyCodeSentAt = sentAt;
    outcome.user = user;
    return null;
  };
}

export const resendVerifyCode = onePress("resendCodeBtn", async () => {
  const who = fieldValue("verUser").trim();
  setText("verifyStatus", "");
  if (!who) return setText("verifyStatus", "Wpisz ID lub e-mail konta.", false);
  const now = Date.now();
  const pageWait = pageWaitMs(who, now);
  if (pageWait > 0) return setText("verifyStatus", tooSoonText(pageWait), false);
  pressedNames.set(who.toLowerCase(), now);
  setText("verifyStatus", SENDING_TEXT, true);
  const outcome = { user: null };
  try {
    const refusal = await runAccountChange(NEW_CODE_COMMIT_MESSAGE, newCodeChange(who, genVerifyCode(), new Date(now).toISOString(), outcome), "verifyStatus");
    if (typeof refusal === "string") return setText("verifyStatus", refusal, false);
    if (outcome.user && (refusal === null || refusal === ACCOUNT_ACTION_UNCHANGED)) await sendVerifyMail(outcome.user);
  } catch (error) {
    console.error(error);
    pressedNames.delete(who.toLowerCase()); // what failed may simply be tried again
    return setText("verifyStatus", "Błąd: " + errorText(error), false);
  }
  setText("verifyStatus", NEW_CODE_NEUTRAL_TEXT, true);
});
