"use strict";
// The account document (user records, `_meta`, `_groups`): its read and write, the
// look-ups and defaults every other part uses, and the encrypted e-mail and birth fields.

let accountDoc = null;   // none until the start-up read has succeeded
let accountSha = null;
// True when the stored document could not be read as an object. The page then works on
// the empty document, but saving would overwrite the stored users, so saveData refuses
// until the page is loaded again.
let accountDocUnreadable = false;

const ACCOUNT_DOC_DAMAGED_MESSAGE =
  "Plik danych w repozytorium jest uszkodzony – zapis wstrzymany, aby nie nadpisać danych.";
const ACCOUNT_DOC_RESERVED_KEYS = ["_meta", "_groups"];
const USER_LIST_MEMBERS = ["friends", "blockedUsers", "groups", "ownedGroups", "moderatorGroups"];
const USER_FLAG_MEMBERS = ["deleted", "banned"];

function accountReadError(status) {
  return "Błąd GitHub (" + status + ") przy odczycie.";
}

function accountWriteError(status) {
  return "Błąd zapisu GitHub (" + status + ").";
}

function emptyAccountMeta() {
  return { blockedEmails: [], gifReports: [], msgReports: [] };
}

function emptyAccountDoc() {
  return { _meta: emptyAccountMeta(), _groups: {} };
}

// Fills in what older or hand-edited documents lack; members of another type stay as stored.
function repairAccountDoc(doc) {
  if (!doc._meta) doc._meta = emptyAccountMeta();
  if (isPlainObject(doc._meta)) {
    if (!doc._meta.gifReports) doc._meta.gifReports = [];
    if (!doc._meta.msgReports) doc._meta.msgReports = [];
  }
  if (!doc._groups) doc._groups = {};
}

function installAccountDoc(read) {
  const usable = read.intact && isPlainObject(read.value);
  const doc = usable ? read.value : emptyAccountDoc();
  repairAccountDoc(doc);
  accountDocUnreadable = !usable;
  accountDoc = doc;
}

async function loadData() {
  await readJsonFile(GITHUB_FILE_PATH, accountReadError, emptyAccountDoc, {
    takeSha: (sha) => { accountSha = sha; },
    takeDocument: installAccountDoc,
  });
}

async function saveData(message) {
  if (!accountDoc) return;
  if (accountDocUnreadable) throw new Error(ACCOUNT_DOC_DAMAGED_MESSAGE);
  accountSha = await writeJsonFile(GITHUB_FILE_PATH, accountDoc, message || "Plotnix update",
    accountSha, accountWriteError);
}

// The user record under that key; reserved keys and records that are not objects are no users.
function getUserById(id) {
  if (ACCOUNT_DOC_RESERVED_KEYS.includes(id)) return null;
  const user = ownMember(accountDoc, id);
  return isPlainObject(user) ? user : null;
}

// Lower-cased decrypted e-mails by stored text ("" when decryption fails or gives nothing):
// a look-up walks every user record, and one key derivation per record per call adds up
// over thousands of users; lower-casing each time costs more than the comparison.
const lowerEmailByCipher = new Map();

function lowerDecryptedEmail(cipher) {
  if (!isStoredCipher(cipher)) return "";
  let lower = lowerEmailByCipher.get(cipher);
  if (lower === undefined) {
    const plain = decryptField(cipher);
    lower = typeof plain === "string" ? plain.toLowerCase() : "";
    lowerEmailByCipher.set(cipher, lower);
  }
  return lower;
}

function userMatchesEmail(user, wantedLower) {
  if (user.email_enc) {
    const lower = lowerDecryptedEmail(user.email_enc);
    return lower !== "" && lower === wantedLower;
  }
  const plain = shownText(user.email);
  return plain !== "" && plain.toLowerCase() === wantedLower;
}

// Case-insensitive; the encrypted e-mail wins over the plain one when it is present.
function getUserByEmail(email) {
  if (!accountDoc) return null;
  const wantedLower = String(email).toLowerCase();
  for (const key of Object.keys(accountDoc)) {
    const user = getUserById(key);
    if (!user) continue;
    if (userMatchesEmail(user, wantedLower)) return user;
  }
  return null;
}

// Missing lists become empty; the flags become false only when absent (null stays null).
function ensureUserStruct(user) {
  if (!user) return;
  for (const name of USER_LIST_MEMBERS) {
    if (!user[name]) user[name] = [];
  }
  for (const name of USER_FLAG_MEMBERS) {
    if (user[name] === undefined) user[name] = false;
  }
}

function plainOrDecrypted(user, encryptedName, plainName) {
  if (!user) return "";
  if (user[encryptedName]) return decryptField(user[encryptedName]) || "";
  return shownText(user[plainName]);
}

function getUserEmail(user) {
  return plainOrDecrypted(user, "email_enc", "email");
}

function getUserBirth(user) {
  return plainOrDecrypted(user, "birth_enc", "birth");
}
