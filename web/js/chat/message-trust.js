// Whether a stored message may be believed, and what it says. Every record claims a sender;
// its signature is checked against the keys this user trusts for that sender (key-pins.js), and
// a direct message encrypted to this user is decrypted, both in the list-file worker. A verdict
// per record object (records are never changed once read):
//   state   "signed"    signed by a key the user trusts for the sender
//           "new-keys"  signed by the sender's published keys, which the user has not accepted
//           "unsigned"  no signature, from a sender without keys or dated before their keys
//           "forged"    anything else: a failed signature, an unknown key, an unsigned
//                       message dated after the sender's keys were made, a damaged record
//   locked  the record holds a ciphertext of the stored form
//   text    the decrypted text; null when it should decrypt and does not; undefined when the
//           stored text is what is shown
// Stored signatures and ciphertexts are untrusted: wrong types, lengths and undecodable Base64
// read as absent or forged, each record on its own, and nothing here throws at a record.
import { heldAccountDoc, loadData, onAccountDocChange } from "../accounts/account-document.js";
import { awaitSessionIdentity, sessionIdentityNow } from "../accounts/session-keys.js";
import { currentUserId } from "../accounts/session.js";
import { conversationKey } from "./chat-shards.js";
import { keyPinsVersion, keysOf } from "./key-pins.js";
import { messageTimeValue } from "./message-header.js";
import { listFileCall } from "../store/list-files.js";
import { messageSignedText, storedEncryption, storedSignature } from "../store/message-crypto.js";
import { MESSAGE_KEY, OPEN_MESSAGES } from "../store/message-crypto-operations.js";
import { isPlainObject, shownText, storedText } from "../store/stored-values.js";

export const UNDECRYPTABLE_TEXT = "[nie można odszyfrować]";
const verdicts = new WeakMap();   // record -> verdict
const checking = new WeakMap();   // record -> { token, promise } while its check runs
// Bumped whenever a record's verdict changes after it was drawn (keys accepted or changed), so
// that the conversation view draws anew.
let verdictsEpoch = 0;

// Everything a verdict depends on besides the record, as one number that changes whenever any of
// it may have: the account document, the pins, the session's keys, the signed-in user. A verdict
// of the current generation is current without working out its token again.
let accountDocChanges = 0;
let generation = { serial: 0 };
onAccountDocChange(() => { accountDocChanges += 1; });

function currentGeneration() {
  const inputs = [accountDocChanges, heldAccountDoc(), keyPinsVersion(), sessionIdentityNow(), currentUserId()];
  if (!generation.inputs || inputs.some((input, i) => input !== generation.inputs[i])) {
    generation = { serial: generation.serial + 1, inputs: inputs };
  }
  return generation.serial;
}

// What a verdict depends on besides the record: the sender's keys as trusted and published,
// and the session's own agreement key.
function verdictToken(record) {
  const identity = sessionIdentityNow();
  return keysOf(record.from).token + "|" + currentUserId() + "|" + (identity ? identity.agree : "");
}

// An unsigned message is older than its sender's keys, or forged.
function unsignedState(record, keys) {
  if (keys.madeMs === null) return "unsigned";
  const time = messageTimeValue(record);
  return time !== null && time < keys.madeMs ? "unsigned" : "forged";
}

// What decrypting the record (its `enc` read as `enc`) needs: { other, conversationKey } when
// this user is one of its two people and the session holds the key it was encrypted to; null
// when it cannot be decrypted.
function decryptionOf(record, enc) {
  const identity = sessionIdentityNow();
  const me = currentUserId();
  if (!enc || !identity || record.group !== null || typeof record.to !== "string") return null;
  let own;
  let other;
  if (record.from === me) [own, other] = [enc.from, enc.to];
  else if (record.to === me) [own, other] = [enc.to, enc.from];
  else return null;
  if (own !== identity.agree) return null;
  return { other: other, conversationKey: conversationKey("user", record.from, record.to) };
}

// The verdict when no cryptography can change it, else the worker's job and the state that a
// verifying signature gives.
function planCheck(record, token) {
  const keys = keysOf(record.from);
  // Only a ciphertext of the stored form counts; anything else in `enc` fails the signature.
  const enc = storedEncryption(record.enc);
  const base = { locked: enc !== null, token: token };
  const signature = storedSignature(record.sig);
  if (!signature) return { verdict: { ...base, state: unsignedState(record, keys) } };
  // A signature that none of the sender's keys can check: the sender has no keys.
  if (!keys.pinned) return { verdict: { ...base, state: "unsigned" } };
  let state;
  if (keys.accepted.includes(signature.key)) state = "signed";
  else if (keys.published && keys.published.sign === signature.key && record.from !== currentUserId()) state = "new-keys";
  else return { verdict: { ...base, state: "forged" } }; // the user's own are the session's keys

  const decrypt = enc ? decryptionOf(record, enc) : null;
  return {
    record: record, base: base, state: state, expectsText: base.locked,
    job: { record: record, signKey: signature.key, signature: signature.value, decrypt: decrypt },
  };
}

function installVerdict(record, verdict) {
  const old = verdicts.get(record);
  if (old && (old.state !== verdict.state || old.text !== verdict.text)) verdictsEpoch += 1;
  verdicts.set(record, { ...verdict, generation: currentGeneration() });
}

// Runs the jobs in the worker; a failure there leaves the records unchecked (drawn as stored,
// never notified), to be checked again by the next call.
async function runChecks(planned) {
  const identity = sessionIdentityNow();
  let outcomes;
  try {
    outcomes = await listFileCall(OPEN_MESSAGES, {
      jobs: planned.map((plan) => plan.job),
      identity: identity ? { agreeKey: identity.agreeKey, agree: identity.agree } : null,
    });
  } catch (error) {
    console.warn("Messages not checked:", error);
    return;
  } finally {
    for (const plan of planned) checking.delete(plan.record);
  }
  planned.forEach((plan, i) => {
    const outcome = outcomes[i];
    if (!outcome.verified) return installVerdict(plan.record, { ...plan.base, state: "forged" });
    const text = plan.expectsText ? (plan.job.decrypt ? outcome.text : null) : undefined;
    installVerdict(plan.record, { ...plan.base, state: plan.state, text: text });
  });
}

// A signed record whose sender has no keys the page knows of: the sender may have just got
// them, and the page's account document not have them yet.
function signedBySenderWithoutKeys(record) {
  return storedSignature(record.sig) !== null && !keysOf(record.from).pinned;
}

// Reads the latest account document once when a record to check is signed by a sender without
// known keys, so that a message from someone who has just got keys is not taken as unsigned.
async function readKeysOfNewSigners(records) {
  if (!records.some((record) => isPlainObject(record) && !messageVerdict(record) && signedBySenderWithoutKeys(record))) return;
  try {
    await loadData();
  } catch (error) {
    console.warn("Account document not read for new signers:", error);
  }
}

// Checks the records that have no current verdict; resolves once each has one (or its check
// failed). Records being checked already are waited for, not checked twice.
export async function checkMessages(records) {
  if (!currentUserId()) return;
  await awaitSessionIdentity();
  await readKeysOfNewSigners(records);
  const planned = [];
  const waits = [];
  for (const record of records) {
    if (!isPlainObject(record)) continue;
    if (messageVerdict(record)) continue;
    const token = verdictToken(record);
    const running = checking.get(record);
    if (running && running.token === token) {
      waits.push(running.promise);
      continue;
    }
    const plan = planCheck(record, token);
    if (plan.verdict) installVerdict(record, plan.verdict);
    else planned.push(plan);
  }
  if (planned.length > 0) {
    const promise = runChecks(planned);
    for (const plan of planned) checking.set(plan.record, { token: plan.base.token, promise: promise });
    waits.push(promise);
  }
  await Promise.all(waits);
}

// The record's current verdict, or null while it has none (not checked, or checked under keys
// that have changed since).
export function messageVerdict(record) {
  if (!isPlainObject(record)) return null;
  const verdict = verdicts.get(record);
  if (!verdict) return null;
  const now = currentGeneration();
  if (verdict.generation === now) return verdict;
  if (verdict.token !== verdictToken(record)) return null;
  verdict.generation = now;
  return verdict;
}

export function verdictsVersion() {
  return verdictsEpoch;
}

function isBelievable(verdict) {
  return Boolean(verdict) && (verdict.state === "signed" || verdict.state === "unsigned");
}

// Whether the message may be notified and counted unread: checked, and neither forged nor
// under keys the user has not accepted.
export function isNoticeable(record) {
  return isBelievable(messageVerdict(record));
}

// The text shown for the message: the decrypted text of an encrypted one (or the text that says
// it cannot be decrypted), else its stored text.
export function shownMessageText(record) {
  const verdict = messageVerdict(record);
  if (verdict && verdict.locked && verdict.text !== undefined && verdict.state !== "forged") {
    return verdict.text === null ? UNDECRYPTABLE_TEXT : verdict.text;
  }
  return shownText(record.text);
}

// The author a report names: the sender, unless the message is not provably theirs.
export function reportedAuthor(record) {
  return isBelievable(messageVerdict(record)) ? storedText(record.from) : null;
}

// What a report stores so that anyone can check that the sender wrote what the reporter saw:
// the text seen, the signed text, the signature and the signing key, and for an encrypted
// message its own key (which opens that message alone). Empty for a message without a
// verifying signature.
export async function messageReportEvidence(record) {
  const verdict = messageVerdict(record);
  const signature = storedSignature(isPlainObject(record) ? record.sig : null);
  if (!verdict || !signature || (verdict.state !== "signed" && verdict.state !== "new-keys")) return {};
  const evidence = { seenText: shownMessageText(record), signed: messageSignedText(record), sig: signature.value, signKey: signature.key };
  const decrypt = typeof verdict.text === "string" ? decryptionOf(record, storedEncryption(record.enc)) : null;
  if (decrypt) {
    const identity = sessionIdentityNow();
    evidence.messageKey = await listFileCall(MESSAGE_KEY, {
      record: record, identity: { agreeKey: identity.agreeKey, agree: identity.agree },
      other: decrypt.other, conversationKey: decrypt.conversationKey,
    });
  }
  return evidence;
}
