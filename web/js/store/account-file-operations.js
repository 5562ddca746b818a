// Reading, encoding and writing the stored versions of the account document relative to the
// version the page holds, so that a revalidation that brings a changed document costs the page
// only the records that changed, and an action's write costs it only the records it touched
// (the write is encoded and sent from here). Runs in the list-file worker beside the list
// operations, or on the page when no worker can start.
//
// The last few versions are kept here by sha, parsed and repaired as the page installs them.
// A read hands over the records that differ from the version the page holds (by their JSON
// text), or, when there is no such version or the keys moved, tells the page to take the whole
// document in chunks, each its own message, so that no task of the page's is long.
import { NO_ANSWER_TEXT, answerMessage, answerSha, b64DecodeUnicode, b64EncodeUnicode, contentsWriteBody, fetchWithinTimeLimit, gitBlobSha, parseJsonOrDefault, rateOfAnswer, withoutLineFeeds } from "./contents-format.js";
import { LIST_FILE_OPERATIONS, errorMessage, readStoredVersion } from "./list-file-operations.js";
import { isPlainObject, setOwnMember } from "./stored-values.js";

const ACCOUNT_VERSIONS_KEPT = 3;
export const ACCOUNT_CHUNK_RECORDS = 500;
// More changed records than this are handed over as a whole document in chunks.
const ACCOUNT_DELTA_MAX_RECORDS = 2000;

const accountVersions = new Map();        // sha -> { doc, keys, texts: Map key -> JSON text }

export function emptyAccountMeta() {
  return { blockedEmails: [], gifReports: [], msgReports: [] };
}

export function emptyAccountDoc() {
  return { _meta: emptyAccountMeta(), _groups: {} };
}

// Fills in what older or hand-edited documents lack; members of another type stay as stored.
export function repairAccountDoc(doc) {
  if (!doc._meta) doc._meta = emptyAccountMeta();
  if (isPlainObject(doc._meta)) {
    if (!doc._meta.gifReports) doc._meta.gifReports = [];
    if (!doc._meta.msgReports) doc._meta.msgReports = [];
  }
  if (!doc._groups) doc._groups = {};
}

function rememberAccountVersion(sha, doc) {
  const version = { doc: doc, keys: Object.keys(doc), texts: new Map() };
  if (!sha) return version;
  accountVersions.delete(sha);
  accountVersions.set(sha, version);
  while (accountVersions.size > ACCOUNT_VERSIONS_KEPT) accountVersions.delete(accountVersions.keys().next().value);
  return version;
}

function accountRecordText(version, key) {
  let text = version.texts.get(key);
  if (text === undefined) {
    text = JSON.stringify(version.doc[key]);
    version.texts.set(key, text);
  }
  return text;
}

// The keys of `next` are those of `base` that stay, in their order, then the new ones: the
// page's object then takes the changes in place and keeps the stored order.
function keysExtendInPlace(base, next) {
  let i = 0;
  for (const key of base.keys) {
    if (!Object.hasOwn(next.doc, key)) continue;
    if (next.keys[i] !== key) return false;
    i++;
  }
  for (; i < next.keys.length; i++) {
    if (Object.hasOwn(base.doc, next.keys[i])) return false;
  }
  return true;
}

// { changed: [[key, value]...], removed: [key...] } of `next` against `base`, or null when the
// page should take `next` whole.
function accountDelta(base, next) {
  if (!keysExtendInPlace(base, next)) return null;
  const changed = [];
  for (const key of next.keys) {
    if (Object.hasOwn(base.doc, key) && accountRecordText(base, key) === accountRecordText(next, key)) continue;
    changed.push([key, next.doc[key]]);
    if (changed.length > ACCOUNT_DELTA_MAX_RECORDS) return null;
  }
  const removed = base.keys.filter((key) => !Object.hasOwn(next.doc, key));
  return { changed: changed, removed: removed };
}

// The outcome of a stored version's content:
//   { kind: "same", sha }                         the held version itself
//   { kind: "delta", sha, changed, removed }      the held version with these records changed
//   { kind: "chunked", sha, count }               take it whole with accountChunk
//   { kind: "unusable", sha }                     not JSON, or not an object
//   { kind: "undecodable", sha, message }         the content is not Base64 of UTF-8
// The last two are marked `unreadable`.
function decodeAccountVersion(sha, content, heldSha) {
  if (sha !== null && sha === heldSha) return { kind: "same", sha: sha };
  let text;
  try {
    text = b64DecodeUnicode(withoutLineFeeds(content));
  } catch (error) {
    return { kind: "undecodable", sha: sha, message: errorMessage(error), unreadable: true };
  }
  const read = parseJsonOrDefault(text, emptyAccountDoc);
  if (!read.intact || !isPlainObject(read.value)) return { kind: "unusable", sha: sha, unreadable: true };
  repairAccountDoc(read.value);
  const next = rememberAccountVersion(sha, read.value);
  const base = heldSha ? accountVersions.get(heldSha) : undefined;
  const delta = base && base !== next ? accountDelta(base, next) : null;
  if (delta) return { kind: "delta", sha: sha, changed: delta.changed, removed: delta.removed };
  return { kind: "chunked", sha: sha, count: next.keys.length };
}

// Reads the stored account document as a list file is read (readStoredVersion); the outcome is
// one of decodeAccountVersion's, or absent/status/error as there.
function readAccountVersion(args) {
  return readStoredVersion(args, (sha, content) => decodeAccountVersion(sha, content, args.heldSha));
}

// Records `from` to `from + ACCOUNT_CHUNK_RECORDS` of version `sha` as [key, value] pairs, or
// null when that version is no longer kept.
function accountChunk({ sha, from }) {
  const version = accountVersions.get(sha);
  if (!version) return null;
  return version.keys.slice(from, from + ACCOUNT_CHUNK_RECORDS).map((key) => [key, version.doc[key]]);
}

// One member of an object as it stands in the two-space form, nested lines indented once more
// (strings never hold a raw line feed, so every line feed is a line break of the layout).
function memberText(key, value) {
  return "  " + JSON.stringify(key) + ": " + JSON.stringify(value, null, 2).replace(/\n/g, "\n  ");
}

// Version `baseSha` with the `changed` records set (new keys last, in their order) and the
// `removed` ones left out: { doc, text }, the text in the form toJsonText writes. Null when
// that version is not kept (the page then writes the whole document).
function encodeAccountChange({ baseSha, changed, removed }) {
  const base = baseSha ? accountVersions.get(baseSha) : undefined;
  if (!base) return null;
  const gone = new Set(removed);
  const values = new Map(changed);
  const keys = base.keys.filter((key) => !gone.has(key));
  for (const [key] of changed) if (!Object.hasOwn(base.doc, key)) keys.push(key);
  const doc = {};
  const members = [];
  for (const key of keys) {
    const value = values.has(key) ? values.get(key) : base.doc[key];
    if (value === undefined) continue; // as JSON.stringify leaves such a member out
    setOwnMember(doc, key, value);
    members.push(memberText(key, value));
  }
  const text = members.length === 0 ? "{}" : "{\n" + members.join(",\n") + "\n}";
  return { doc: doc, text: text };
}

// Writes version `baseSha` with the changes, as encodeAccountChange encodes it, with a contents
// write sent from here: the whole document's text (megabytes for a large community) never
// passes through the page. Null when that version is not kept (nothing is sent); else
// { sha: baseSha, unchanged: true } when the text is the stored one (nothing is sent: an empty
// commit would only spend the budget), { sha, rate } once stored (the version is kept),
// { status, message, rate } when refused, or { answerLost: true, message } when no usable
// answer came (no connection, no answer in time, a success without a readable sha): the write
// may have been stored, which the page looks for on the latest version (`rate`: the answer's
// rate headers, when one came).
async function writeAccountChange({ url, headers, message, baseSha, changed, removed }) {
  const encoded = encodeAccountChange({ baseSha: baseSha, changed: changed, removed: removed });
  if (!encoded) return null;
  if ((await gitBlobSha(encoded.text)) === baseSha) return { sha: baseSha, unchanged: true };
  let response;
  try {
    const body = contentsWriteBody(message, b64EncodeUnicode(encoded.text), baseSha);
    response = await fetchWithinTimeLimit(url, { method: "PUT", headers: headers, body: body });
  } catch (error) {
    return { answerLost: true, message: NO_ANSWER_TEXT };
  }
  const rate = rateOfAnswer(response);
  if (!response.ok) return { status: response.status, message: await answerMessage(response), rate: rate };
  let sha = null;
  try {
    sha = answerSha((await response.json()).content);
  } catch (error) {
    sha = null;
  }
  if (!sha) return { answerLost: true, message: NO_ANSWER_TEXT, rate: rate };
  rememberAccountVersion(sha, encoded.doc);
  return { sha: sha, rate: rate };
}

// The version the page wrote whole (its base was not kept here).
function rememberWrittenAccountDoc({ sha, doc }) {
  rememberAccountVersion(sha, doc);
  return null;
}

const ACCOUNT_FILE_OPERATIONS = {
  accountRead: readAccountVersion,
  accountChunk: accountChunk,
  accountWrite: writeAccountChange,
  accountRemember: rememberWrittenAccountDoc,
};

// The worker (and the page without one) runs both kinds of operations under one table.
Object.assign(LIST_FILE_OPERATIONS, ACCOUNT_FILE_OPERATIONS);
