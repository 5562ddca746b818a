"use strict";
// The account document (user records, `_meta`, `_groups`): its read and write, the
// look-ups and defaults every other part uses, and the encrypted e-mail and birth fields.

let accountDoc = null;   // none until the first read has succeeded
let accountSha = null;
// True when the stored document could not be read as an object. The page then works on
// the empty document, and every action refuses to write until a read finds it readable.
let accountDocUnreadable = false;
// Told (without arguments) whenever a read installs another stored version; an action's own
// write is not told: the action redraws what it changed itself.
const accountDocListeners = [];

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

// A whole stored version; null with `intact` is the absent file, which holds the empty document.
function installAccountDoc(read) {
  const usable = read.intact && (read.value === null || isPlainObject(read.value));
  const doc = usable && read.value !== null ? read.value : emptyAccountDoc();
  repairAccountDoc(doc);
  accountDocUnreadable = !usable;
  accountDoc = doc;
}

// The records of another stored version that differ from the held one, set in place: every
// other record keeps its object, and the keys keep the stored order (the worker hands over
// changes only when the new keys come after the kept ones).
function installAccountChanges(delta) {
  for (const [key, value] of delta.changed) accountDoc[key] = value;
  for (const key of delta.removed) delete accountDoc[key];
  repairAccountDoc(accountDoc);
}

function onAccountDocChange(listener) {
  accountDocListeners.push(listener);
}

function tellAccountDocChanged() {
  for (const listener of accountDocListeners) listener();
}

// Reads the latest stored version (a conditional read: an unchanged document costs a 304 and
// is neither decoded nor parsed again). Resolves true when another version was installed.
async function loadData() {
  const heldSha = accountDoc ? accountSha : undefined;
  let installed = false;
  await readAccountFile(GITHUB_FILE_PATH, accountReadError, {
    heldSha: heldSha,
    takeSha: (sha) => { accountSha = sha; },
    takeDocument: (read) => {
      installAccountDoc(read);
      installed = true;
    },
    takeChanges: (delta) => {
      installAccountChanges(delta);
      installed = true;
    },
  });
  if (installed) {
    tellAccountDocChanged();
    decryptEmailsAhead();
  }
  return installed;
}

// Marks a change that the account action should stop without writing and without a text.
const ACCOUNT_ACTION_SILENT = Symbol("silent refusal");

// The held document while a change runs on its draft, else null.
let accountDraftBase = null;

// The record `key` of the draft, copied from the held document the first time a change reaches
// it: the draft is a copy of the top level only, and what a change alters must not be the
// held version's record.
function draftRecord(key) {
  const value = accountDoc[key];
  if (accountDraftBase && typeof value === "object" && value !== null && value === accountDraftBase[key]) {
    accountDoc[key] = structuredClone(value);
  }
  return accountDoc[key];
}

// Runs `change(doc)` on a copy of the latest stored version, with every look-up of this file
// (getUserById and the rest) reading that copy while it runs. `change` is synchronous and
// returns null when the copy is to be written, a refusal text, or ACCOUNT_ACTION_SILENT.
// The copy shares the held records until a look-up hands one out; `_meta` and `_groups`,
// which the parts of the page reach directly, are copied at once.
function changeCopyOfAccountDoc(change) {
  const held = accountDoc;
  const draft = Object.assign({}, held);
  for (const key of ACCOUNT_DOC_RESERVED_KEYS) {
    if (typeof draft[key] === "object" && draft[key] !== null) draft[key] = structuredClone(draft[key]);
  }
  repairAccountDoc(draft);
  accountDoc = draft;
  accountDraftBase = held;
  try {
    return { draft: draft, refusal: change(draft) };
  } finally {
    accountDoc = held;
    accountDraftBase = null;
  }
}

async function tryAccountChange(commitMessage, change) {
  await loadData();
  if (accountDocUnreadable) throw new Error(ACCOUNT_DOC_DAMAGED_MESSAGE);
  const held = accountDoc;
  const { draft, refusal } = changeCopyOfAccountDoc(change);
  if (refusal !== null && refusal !== undefined) return refusal;
  const sha = await writeAccountFile(GITHUB_FILE_PATH, held, draft, commitMessage, accountSha, accountWriteError);
  accountDoc = draft;
  accountSha = sha;
  decryptEmailsAhead();
  return null;
}

// One account action at a time in this page: each starts from what the one before stored.
let accountActionQueue = Promise.resolve();

// An account action: resolves null once the change is stored, or with the refusal that the
// change gave on the latest version (memory then stays as stored). Throws on failures: a
// version conflict on every try ends with "Spróbuj ponownie." (see runFileAction).
function runAccountChange(commitMessage, change) {
  const action = accountActionQueue.then(() => runFileAction(() => tryAccountChange(commitMessage, change)));
  accountActionQueue = action.catch(() => {});
  return action;
}

function getUserById(id) {
  if (!accountDoc || !Object.hasOwn(accountDoc, id)) return null;
  return draftRecord(id) || null;
}

// Lower-cased decrypted e-mails by stored text ("" when decryption fails or gives nothing):
// a look-up walks every user record, and one key derivation per record per call adds up
// over thousands of users; lower-casing each time costs more than the comparison.
const lowerEmailByCipher = new Map();

function lowerDecryptedEmail(cipher) {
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
  return Boolean(user.email) && String(user.email).toLowerCase() === wantedLower;
}

// Case-insensitive; the encrypted e-mail wins over the plain one when it is present.
function getUserByEmail(email) {
  if (!accountDoc) return null;
  const wantedLower = String(email).toLowerCase();
  for (const key of Object.keys(accountDoc)) {
    const user = accountDoc[key];
    if (!user || ACCOUNT_DOC_RESERVED_KEYS.includes(key)) continue;
    if (userMatchesEmail(user, wantedLower)) return draftRecord(key);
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

// The one test of a ban, for sign-in, sending, labels and the automatic ban alike: only a
// stored true bans; 1, "true" and any other value do not.
function isBanned(user) {
  return Boolean(user) && user.banned === true;
}

function plainOrDecrypted(user, encryptedName, plainName) {
  if (!user) return "";
  if (user[encryptedName]) return decryptField(user[encryptedName]) || "";
  return user[plainName] || "";
}

function getUserEmail(user) {
  return plainOrDecrypted(user, "email_enc", "email");
}

function getUserBirth(user) {
  return plainOrDecrypted(user, "birth_enc", "birth");
}
