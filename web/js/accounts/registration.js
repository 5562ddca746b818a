// Registration ("Załóż konto"): the form's checks in their fixed order, the user ID, the new
// user record with its verification code, the save, and the verification mail.
import { revalidateAccountsFor } from "./account-actions.js";
import { USER_ID_PREFIX, getUserBirth, getUserByEmail, getUserById, getUserEmail, heldAccountDoc, runAccountChange } from "./account-document.js";
import { encryptField } from "./field-crypto.js";
import { newAccountSecrets } from "./identity-keys.js";
import { emailjsLibrary } from "../libraries/emailjs.js";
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

function genVerifyCode() {
  return String(sixRandomDigits());
}

// The wanted ID (or a generated one) as "PLX-" and upper case: the first four characters are
// replaced by the prefix when they read "PLX-" in any case, else the prefix is put in front.
export function settleUserId(wanted) {
  const id = wanted === "" ? genPLXId() : wanted;
  const upper = id.toUpperCase();
  if (!upper.startsWith(USER_ID_PREFIX)) return USER_ID_PREFIX + upper;
  return USER_ID_PREFIX + id.slice(USER_ID_PREFIX.length).toUpperCase();
}

function readRegistrationForm() {
  const value = (id) => document.getElementById(id).value;
  return {
    nick: value("regNick").trim(),
    email: value("regEmail").trim(),
    password: value("regPass"),
    birth: value("regBirth"),
    wantedId: value("regId").trim(),
    notRobot: document.getElementById("regCaptcha").checked,
  };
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

async function sendVerifyMail(user) {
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
    response = await mail.send(EMAILJS_SERVICE_ID, EMAILJS_TEMPLATE_ID, params);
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

// The checks that need only the form run first; those that depend on the account document
// run on the latest version, before the password digest is derived (which takes a moment)
// and again inside the action that stores the new record, so that an e-mail or ID taken
// meanwhile, by this page or another, is refused and never makes a second account.
export async function register() {
  const form = readRegistrationForm();
  setText("regStatus", "");
  if (!form.nick || !form.email || !form.password || !form.birth) return refuseRegistration("Wypełnij wszystkie pola.");
  if (!form.notRobot) return refuseRegistration("Zaznacz, że nie jesteś robotem.");
  if (!(await revalidateAccountsFor("regStatus"))) return;

  const emailConflict = accountConflict(form, null);
  if (emailConflict) return refuseRegistration(emailConflict);
  const userId = settleUserId(form.wantedId);
  document.getElementById("regId").value = userId;
  if (getUserById(userId)) return refuseRegistration("Wybrane ID jest już zajęte. Zmień ID.");

  let user;
  try {
    const secrets = await newAccountSecrets(form.password, userId);
    const refusal = await runAccountChange(REGISTER_COMMIT_MESSAGE, (doc) => {
      const conflict = accountConflict(form, userId);
      if (conflict) return conflict;
      user = newUserRecord(form, userId, secrets);
      doc[userId] = user;
      return null;
    });
    if (refusal !== null) return refuseRegistration(refusal);
    await sendVerifyMail(user);
  } catch (error) {
    console.error(error);
    return refuseRegistration("Błąd: " + errorText(error));
  }
  document.getElementById("loginUser").value = form.email;
  setText("regStatus", "Konto utworzone. Twoje ID: " + userId + ". Sprawdź e-mail z kodem weryfikacyjnym.", true);
  focusVerifyFor(user);
}

// Fills the verification field with the user's e-mail (decrypted when stored encrypted),
// or the user ID when there is none, and scrolls the panel into sight.
export function focusVerifyFor(user) {
  const field = document.getElementById("verUser");
  if (field) field.value = getUserEmail(user) || (user && user.id) || "";
  window.scrollTo({ top: VERIFY_PANEL_SCROLL_TOP, behavior: "smooth" });
}
