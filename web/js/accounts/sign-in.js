// Code verification ("Zatwierdź kod") and sign-in ("Zaloguj") with the start of the session.
import { revalidateAccountsFor, runAccountAction } from "./account-actions.js";
import { ACCOUNT_ACTION_SILENT, ACCOUNT_ACTION_UNCHANGED, ensureUserStruct, findUserByIdOrEmail, getUserById, isBanned, keepOwnListsToIds, runAccountChange, tellAccountDocChanged } from "./account-document.js";
import { checkPassword } from "./password-digest.js";
import { focusVerifyFor } from "./registration.js";
import { applySignInKeys, prepareSignInKeys, settleSignInKeys } from "./session-keys.js";
import { beginSession, closeSession, currentUserId } from "./session.js";
import { onePress } from "../shell/one-press.js";
import { errorText, fieldValue, setAuthMode, setShown, setText, showView } from "../shell/shell.js";
import { storedText } from "../store/stored-values.js";

// The verification as an account action: every check runs on the latest stored version, so
// "already verified" is said only of an account whose stored record says so (after a lost
// answer, a verified record is this verification's own write). A verified account is one step
// from signing in (leadToSignIn). The button is disabled while it runs.
export const verifyCode = onePress("verifyBtn", () => {
  const who = fieldValue("verUser").trim();
  const code = fieldValue("verCode").trim();
  setText("verifyStatus", "");
  if (!who || !code) return setText("verifyStatus", "Wpisz ID/email i kod.", false);
  let alreadyVerified = false;
  return runAccountAction("verifyStatus", "Plotnix – verify account", "Konto zweryfikowane. Możesz się zalogować.", (doc, attempt) => {
    const user = findUserByIdOrEmail(who);
    if (!user) return "Nie znaleziono konta.";
    if (user.deleted) return "To konto jest usunięte.";
    if (user.verified === true) {
      if (attempt.answerLost) return null;
      alreadyVerified = true;
      return ACCOUNT_ACTION_SILENT;
    }
    if (!user.verifyCode) return "Brak kodu weryfikacyjnego. Spróbuj założyć konto ponownie.";
    if (storedText(user.verifyCode) !== code) return "Zły kod.";
    user.verified = true;
    user.verifyCode = null;
    return null;
  }).then((stored) => {
    if (alreadyVerified) setText("verifyStatus", "Konto jest już zweryfikowane.", true);
    if (stored || alreadyVerified) leadToSignIn(who);
    return stored;
  });
});

// The sign-in panel with the e-mail or ID just verified filled in and the password field ready;
// the registration form no longer holds the password typed into it.
function leadToSignIn(who) {
  document.getElementById("regPass").value = "";
  document.getElementById("loginUser").value = who;
  setAuthMode("login");
  document.getElementById("loginPass").focus();
}

// The refusal that keeps `user` from signing in, or null.
function signInRefusal(user) {
  if (!user) return "Nie znaleziono konta.";
  if (user.deleted) return "Konto usunięte.";
  if (isBanned(user)) return "To konto jest ZBANOWANE z platformy.";
  return null;
}

// The button is disabled while a sign-in runs: a second press never starts a second session.
export const login = onePress("loginBtn", async () => {
  const who = fieldValue("loginUser").trim();
  const password = fieldValue("loginPass");
  setText("loginStatus", "");
  const refuse = (text) => setText("loginStatus", text, false);
  if (!who || !password) return refuse("Wpisz login i hasło.");
  if (!(await revalidateAccountsFor("loginStatus"))) return;
  const user = findUserByIdOrEmail(who);
  if (user) ensureUserStruct(user);
  const refusal = signInRefusal(user);
  if (refusal) return refuse(refusal);
  let check;
  try {
    check = await checkPassword(password, user.password);
    if (!check.matches) return refuse("Złe hasło.");
  } catch (error) {
    console.error(error);
    return refuse("Błąd: " + errorText(error));
  }
  if (user.verified !== true) {
    refuse("Konto niezweryfikowane – wpisz kod z maila poniżej.");
    focusVerifyFor(user);
    return;
  }
  await startSession(user, password, check);
});

// The profile shows at once; the sign-in's save ("online", and the keys made for an account
// without them, with the split digest) runs behind it as an account action on the latest
// version. When that version refuses the user (deleted, banned, unverified meanwhile), the
// session ends with the refusal on the sign-in panel; a failed save is only logged, as the
// session does not depend on it.
async function startSession(user, password, check) {
  const userId = user.id;
  const keys = await prepareSignInKeys(user, password, check);
  setShown("authArea", false);
  setShown("appArea", true);
  showView("profile");
  beginSession(userId);
  let refusal;
  try {
    refusal = await runAccountChange("Plotnix – login", () => {
      const stored = getUserById(userId);
      const storedRefusal = signInRefusal(stored);
      if (storedRefusal) return storedRefusal;
      if (stored.verified !== true) return "Konto niezweryfikowane – wpisz kod z maila poniżej.";
      applySignInKeys(stored, keys);
      keepOwnListsToIds(stored);
      stored.status = "online";
      return null;
    });
  } catch (error) {
    console.error(error);
    settleSignInKeys(keys, false, password);
    return;
  }
  settleSignInKeys(keys, refusal === null || refusal === ACCOUNT_ACTION_UNCHANGED, password);
  if (currentUserId() !== userId) return;
  if (refusal && refusal !== ACCOUNT_ACTION_UNCHANGED) {
    closeSession();
    setText("loginStatus", refusal, false);
  } else {
    tellAccountDocChanged("action");
  }
}
