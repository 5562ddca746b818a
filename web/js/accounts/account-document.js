// The account document (user records, `_meta`, `_groups`): its read and write, the
// look-ups and defaults every other part uses, and the encrypted e-mail and birth fields.
import { decryptField } from "./field-crypto.js";
import { runFileAction } from "../store/file-actions.js";
import { emptyAccountDoc, repairAccountDoc } from "../store/account-file-operations.js";
import { GITHUB_FILE_PATH } from "../store/store-client.js";
import { readAccountFile, writeAccountFile } from "./account-file.js";
import { decryptEmailsAhead } from "./email-decrypt-ahead.js";
import { copyOfMembers, isPlainObject, isStoredCipher, ownMember, setOwnMember, shownText, storedIds } from "../store/stored-values.js";

export let accountDoc = null;   // none until the first read has succeeded
export let accountSha = null;
// True when the latest stored version could not be read as an object (not UTF-8, not JSON, not
// an object). The page then keeps what it held (the empty document when it held nothing) and no
// sha of that version, and every action refuses to write until a read finds a readable one.
let accountDocUnreadable = false;
// Told whenever a read installs another stored version, and by an action once it has stored
// its change and shown its outcome (see tellAccountDocChanged).
const accountDocListeners = [];

export const ACCOUNT_DOC_DAMAGED_MESSAGE =
  "Plik danych w repozytorium jest uszkodzony – zapis wstrzymany, aby nie nadpisać danych.";
const ACCOUNT_DOC_RESERVED_KEYS = ["_meta", "_groups"];
export const USER_LIST_MEMBERS = ["friends", "blockedUsers", "groups", "ownedGroups", "moderatorGroups"];
const USER_FLAG_MEMBERS = ["deleted", "banned"];

function accountReadError(status) {
  return "Błąd GitHub (" + status + ") przy odczycie.";
}

function accountWriteError(status) {
  return "Błąd zapisu GitHub (" + status + ").";
}

// A whole stored version; null with `intact` is the absent file, which holds the empty document.
export function installAccountDoc(read) {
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
  for (const [key, value] of delta.changed) setOwnMember(accountDoc, key, value);
  for (const key of delta.removed) delete accountDoc[key];
  repairAccountDoc(accountDoc);
  accountDocUnreadable = false;
}

export function onAccountDocChange(listener) {
  accountDocListeners.push(listener);
}

// `origin` is "read" when a read brought another version, "action" when an action of this
// page stored one and has shown its outcome.
export function tellAccountDocChanged(origin) {
  for (const listener of accountDocListeners) listener(origin);
}

// Reads the latest stored version (a conditional read: an unchanged document costs a 304 and
// is neither decoded nor parsed again). Resolves true when another version was installed. A
// version that cannot be read is not installed; the page then holds no version it could write
// over, and the next readable one is taken whole.
export async function loadData() {
  const heldSha = accountDoc && !accountDocUnreadable ? accountSha : undefined;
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
    takeUnreadable: () => {
      if (!accountDoc) {
        installAccountDoc({ value: null, intact: true });
        installed = true;
      }
      accountDocUnreadable = true;
    },
  });
  if (installed) {
    tellAccountDocChanged("read");
    decryptEmailsAhead();
  }
  return installed;
}

// Marks a change that the account action should stop without writing and without a text.
export const ACCOUNT_ACTION_SILENT = Symbol("silent refusal");
// What an action resolves when its change leaves the document as stored: nothing is written
// (a write would store an empty commit and spend the community's budget), and the caller says
// what is already so.
export const ACCOUNT_ACTION_UNCHANGED = Symbol("already so");

// The held document while a change runs on its draft, else null.
let accountDraftBase = null;

// The record `key` of the draft, copied from the held document the first time a change reaches
// it: the draft is a copy of the top level only, and what a change alters must not be the
// held version's record.
function draftRecord(key) {
  const value = accountDoc[key];
  if (accountDraftBase && typeof value === "object" && value !== null && value === accountDraftBase[key]) {
    setOwnMember(accountDoc, key, structuredClone(value));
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
  const draft = copyOfMembers(held);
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

// One try of an action. After a lost answer (`attempt.answerLost`), a change that leaves the
// latest version as it is shows that the lost write was stored: the action is done.
async function tryAccountChange(commitMessage, change, attempt) {
  await loadData();
  if (accountDocUnreadable) throw new Error(ACCOUNT_DOC_DAMAGED_MESSAGE);
  const held = accountDoc;
  const { draft, refusal } = changeCopyOfAccountDoc((doc) => change(doc, attempt));
  if (refusal !== null && refusal !== undefined) return refusal;
  const written = await writeAccountFile(GITHUB_FILE_PATH, held, draft, commitMessage, accountSha, accountWriteError);
  if (written.unchanged) return attempt.answerLost ? null : ACCOUNT_ACTION_UNCHANGED;
  accountDoc = draft;
  accountSha = written.sha;
  decryptEmailsAhead();
  return null;
}

// One account action at a time in this page: each starts from what the one before stored.
let accountActionQueue = Promise.resolve();
let accountActionsQueued = 0;

// The account actions of this page that have not ended yet.
export function accountActionsPending() {
  return accountActionsQueued;
}

// An account action: resolves null once the change is stored, ACCOUNT_ACTION_UNCHANGED when the
// latest version already holds it, or the refusal that the change gave on the latest version
// (memory then stays as stored). `change(doc, attempt)` runs on every try; it must make the same
// change each time (what it draws at random, it draws once) and leave a version that holds its
// change as it is, so that a write whose answer was lost is found instead of made twice:
// `attempt.answerLost` tells it that such a write may be there. Throws on failures: a version
// conflict on every try ends with "Spróbuj ponownie." (see runFileAction). A wait for the
// service's limit is told on the status line `statusId`, when given.
export function runAccountChange(commitMessage, change, statusId) {
  accountActionsQueued += 1;
  const action = accountActionQueue.then(() => runFileAction((attempt) => tryAccountChange(commitMessage, change, attempt), statusId));
  accountActionQueue = action.catch(() => {}).finally(() => { accountActionsQueued -= 1; });
  return action;
}

// The user record under that key; reserved keys and records that are not objects are no users.
// During an action's change the record is the change's own copy.
export function getUserById(id) {
  if (ACCOUNT_DOC_RESERVED_KEYS.includes(id)) return null;
  const user = ownMember(accountDoc, id);
  return isPlainObject(user) ? draftRecord(id) : null;
}

// Lower-cased decrypted e-mails by stored text ("" when decryption fails or gives nothing):
// a look-up walks every user record, and one key derivation per record per call adds up
// over thousands of users; lower-casing each time costs more than the comparison.
export const lowerEmailByCipher = new Map();

export function lowerDecryptedEmail(cipher) {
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
export function getUserByEmail(email) {
  if (!accountDoc) return null;
  const wantedLower = String(email).toLowerCase();
  for (const key of Object.keys(accountDoc)) {
    const user = ownMember(accountDoc, key);
    if (ACCOUNT_DOC_RESERVED_KEYS.includes(key) || !isPlainObject(user)) continue;
    if (userMatchesEmail(user, wantedLower)) return draftRecord(key);
  }
  return null;
}

// Missing lists become empty; the flags become false only when absent (null stays null).
export function ensureUserStruct(user) {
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
export function isBanned(user) {
  return Boolean(user) && user.banned === true;
}

function plainOrDecrypted(user, encryptedName, plainName) {
  if (!user) return "";
  if (user[encryptedName]) return decryptField(user[encryptedName]) || "";
  return shownText(user[plainName]);
}

export function getUserEmail(user) {
  return plainOrDecrypted(user, "email_enc", "email");
}

export function getUserBirth(user) {
  return plainOrDecrypted(user, "birth_enc", "birth");
}

export function groupRecord(id) {
  const group = ownMember(accountDoc && accountDoc._groups, id);
  return isPlainObject(group) ? group : null;
}

// The account document the page holds (during an action's change: that action's copy).
export function heldAccountDoc() {
  return accountDoc;
}

export const USER_ID_PREFIX = "PLX-";

// A user record that can be signed in to or named in an action: one whose `id` is text.
export function accountWithId(user) {
  return user && typeof user.id === "string" && user.id !== "" ? user : null;
}

// Text that reads "PLX-" once upper-cased names a user by that upper-cased text; anything
// else is an e-mail, compared ignoring case. Callers trim the text.
export function findUserByIdOrEmail(text) {
  const upper = text.toUpperCase();
  if (upper.startsWith(USER_ID_PREFIX)) return accountWithId(getUserById(upper));
  return accountWithId(getUserByEmail(text));
}

// The signed-in user's own lists keep only IDs before a save writes them: nothing another
// user stored (an object, a number) is copied into the acting user's record. A member that is
// not a list becomes an empty list.
export function keepOwnListsToIds(user) {
  if (!isPlainObject(user)) return user;
  for (const name of USER_LIST_MEMBERS) {
    const list = user[name];
    if (Array.isArray(list)) {
      const ids = storedIds(list);
      if (ids.length !== list.length) list.splice(0, list.length, ...ids);
    } else if (list !== undefined) {
      user[name] = [];
    }
  }
  return user;
}
