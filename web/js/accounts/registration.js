// Registration ("Załóż konto"): the form's checks in their fixed order, the user ID, the new
// user record with its verification code, the save, and the verification mail. The record is
// made once per press and stored once: a save whose answer was lost finds it stored, mails
// the code once and says the normal success text.
import { revalidateAccountsFor } from "./account-actions.js";
import { ACCOUNT_ACTION_UNCHANGED, USER_ID_PREFIX, getUserBirth, getUserByEmail, getUserById, getUserEmail, heldAccountDoc, runAccountChange } from "./account-document.js";
import { encryptField } from "./field-crypto.js";
import { newAccountSecrets } from "./identity-keys.js";
import { readRegistrationForm, registrationFormRefusal, sameRegistrationForm } from "./registration-form.js";
import { emailjsLibrary } from "../libraries/emailjs.js";
import { SENDING_TEXT, onePress } from "../shell/one-press.js";
import { EMAILJS_SERVICE_ID, EMAILJS_TEMPLATE_ID } from "../shell/settings.js";
import { VERIFY_PANEL_SCROLL_TOP, errorText, setText } from "../shell/shell.js";

const REGISTER_COMMIT_MESSAGE = "Plotnix – new account";

// A whole number from 100000 to 999999.
function sixRandomDigits() {
  return Math.floor(100000 + Math.random() * 900000);
}

export function genPLXId() {
  return USER_ID_PREFIX + sixRandomDigits();
}

// Six digits from 100000 to 999999, as text; never `previous` (the code it replaces).
export function genVerifyCode(previous) {
  for (;;) {
    const code = String(sixRandomDigits());
    if (code !== previous) return code;
  }
}

// The wanted ID (or a generated one) as "PLX-" and upper case: the first four characters are
// replaced by the prefix when they read "PLX-" in any case, else the prefix is put in front.
export function settleUserId(wanted) {
  const id = wanted === "" ? genPLXId() : wanted;
  const upper = id.toUpperCase();
  if (!upper.startsWith(USER_ID_PREFIX)) return USER_ID_PREFIX + upper;
  return USER_ID_PREFIX + id.slice(USER_ID_PREFIX.length).toUpperCase();
}

function emailIsBlocked(email) {
  const blocked = heldAccountDoc()._meta && heldAccountDoc()._meta.blockedEmails;
  return Array.isArray(blocked) && blocked.includes(email.toLowerCase());
}

// The refusals that depend on the account document, or null. Run before and again after the
// password digest is derived: a second press of the button during that wait (or during the
// save) must find the first press's record and never make a second account.
function accountConflict(form, userId) {
  if (emailIsBlocked(form.email)) return "Ten e-mail jest globalnie zablokowany.";
  if (getUserByEmail(form.email)) return "Konto z takim mailem już istnieje.";
  if (userId !== null && getUserById(userId)) return "Wybrane ID jest już zajęte. Zmień ID.";
  return null;
}

// `secrets`: the password digest and the identity keys (newAccountSecrets); a record whose
// keys could not be made goes without them.
function newUserRecord(form, userId, secrets) {
  const record = {
    id: userId,
    nick: form.nick,
    email_enc: encryptField(form.email),
    birth_enc: encryptField(form.birth),
    password: secrets.password,
    verified: false,
    verifyCode: genVerifyCode(),
    friends: [],
    blockedUsers: [],
    groups: [],
    ownedGroups: [],
    moderatorGroups: [],
    status: "offline",
    avatar: "default",
    deleted: false,
    banned: false,
    createdAt: new Date().toISOString(),
  };
  if (secrets.keys) record.keys = secrets.keys;
  return record;
}

// The text of a failed send: the service's `text`, else `message`, else the value itself.
function mailErrorText(error) {
  if (error && error.text) return String(error.text);
  if (error && error.message) return String(error.message);
  return String(error);
}

// The mail service's answer, or a failure once it has not come within the time limit: a mail
// service that does not answer must not keep a registration waiting for ever. (The mail may
// still arrive; "Wyślij kod ponownie" sends another code.)
const MAIL_TIME_LIMIT_MS = 20 * 1000;
const MAIL_NO_ANSWER_TEXT = "brak odpowiedzi usługi pocztowej.";

function withinMailTimeLimit(sending) {
  let timer;
  const timeLimit = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject({ text: MAIL_NO_ANSWER_TEXT }), MAIL_TIME_LIMIT_MS);
  });
  return Promise.race([sending, timeLimit]).finally(() => clearTimeout(timer));
}

// Mails the user record's verification code to its stored e-mail.
export async function sendVerifyMail(user) {
  const email = getUserEmail(user);
  const params = {
    nick: user.nick,
    user_id: user.id,
    user_email: email,
    birthdate: getUserBirth(user),
    time: new Date().toLocaleString(),
    code: user.verifyCode,
  };
  console.log("EmailJS: próba wysłania do", email);
  // A missing library fails here with the browser's own error, before the service is asked.
  const mail = emailjsLibrary();
  let response;
  try {
    response = await withinMailTimeLimit(mail.send(EMAILJS_SERVICE_ID, EMAILJS_TEMPLATE_ID, params));
  } catch (error) {
    console.error("EmailJS ERROR:", error);
    throw new Error("EmailJS: " + mailErrorText(error));
  }
  console.log("EmailJS OK:", response.status, response.text);
  return response;
}

function refuseRegistration(text) {
  setText("regStatus", text, false);
}

// True when the stored record is the one `user` made by this registration: its code, its
// digest and its moment are drawn afresh for every record.
function isStoredRegistration(stored, user) {
  return Boolean(stored) && stored.verifyCode === user.verifyCode && stored.password === user.password && stored.createdAt === user.createdAt;
}

// Stores the new record as an account action; resolves null once stored (or found stored),
// else the refusal text.
async function storeNewAccount(form, user) {
  const outcome = await runAccountChange(REGISTER_COMMIT_MESSAGE, (doc) => {
    if (isStoredRegistration(getUserById(user.id), user)) return null; // stored already: nothing changes
    const conflict = accountConflict(form, user.id);
    if (conflict) return conflict;
    doc[user.id] = structuredClone(user);
    return null;
  }, "regStatus");
  return outcome === ACCOUNT_ACTION_UNCHANGED ? null : outcome;
}

// A registration that ended without knowing whether its record was stored (a lost answer that
// no try could settle): { form, user }. Pressed again with the same form, it goes on with the
// same record, which is then found stored instead of refused as an e-mail that has an account.
let unsettledRegistration = null;

// The checks that need only the form run first; those that depend on the account document
// run on the latest version, before the password digest is derived (which takes a moment)
// and again inside the action that stores the new record, so that an e-mail or ID taken
// meanwhile, by this page or another, is refused and never makes a second account. The button
// is disabled while it runs.
export const register = onePress("registerBtn", async () => {
  const form = readRegistrationForm();
  setText("regStatus", "");
  const formRefusal = registrationFormRefusal(form);
  if (formRefusal) return refuseRegistration(formRefusal);
  setText("regStatus", SENDING_TEXT, true);
  if (!(await revalidateAccountsFor("regStatus"))) return;

  const pending = unsettledRegistration && sameRegistrationForm(unsettledRegistration.form, form) ? unsettledRegistration : null;
  let userId = pending ? pending.user.id : null;
  if (!pending) {
    const emailConflict = accountConflict(form, null);
    if (emailConflict) return refuseRegistration(emailConflict);
    userId = settleUserId(form.wantedId);
  }
  document.getElementById("regId").value = userId;
  if (!pending && getUserById(userId)) return refuseRegistration("Wybrane ID jest już zajęte. Zmień ID.");

  let user = pending ? pending.user : null;
  try {
    if (!user) user = newUserRecord(form, userId, await newAccountSecrets(form.password, userId));
    const refusal = await storeNewAccount(form, user);
    unsettledRegistration = null;
    if (refusal !== null) return refuseRegistration(refusal);
    await sendVerifyMail(user);
  } catch (error) {
    console.error(error);
    unsettledRegistration = error.outcomeUnknown ? { form: form, user: user } : null;
    return refuseRegistration("Błąd: " + errorText(error));
  }
  document.getElementById("loginUser").value = form.email;
  setText("regStatus", "Konto utworzone. Twoje ID: " + userId + ". Sprawdź e-mail z kodem weryfikacyjnym.", true);
  focusVerifyFor(user);
});

// Fills the verification field with the user's e-mail (decrypted when stored encrypted),
// or the user ID when there is none, and scrolls the panel into sight.
export function focusVerifyFor(user) {
  const field = document.getElementById("verUser");
  if (field) field.value = getUserEmail(user) || (user && user.id) || "";
  window.scrollTo({ top: VERIFY_PANEL_SCROLL_TOP, behavior: "smooth" });
}
