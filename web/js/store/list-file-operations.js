// Reading and encoding the stored versions of append-only JSON list files (the chat shards)
// relative to the version the page already holds, so that a shard of thousands of messages
// costs the page nothing while it is unchanged and one message when it gained one. Runs in the
// list-file worker (list-file-worker.js), or on the page itself when no worker can start.
//
// A read revalidates the file: an answer whose ETag names the held version is not read further,
// and an answer with the held version's sha is not decoded. The texts of the last few versions
// of each file are kept here, by sha. A version whose text starts with the held version's text
// up to its last element, followed by a comma, holds the held version's elements and then those
// after the comma: only those are parsed and handed on. The operations take and return plain
// data (see LIST_FILE_OPERATIONS at the end); the page installs what they return.
import { NO_ANSWER_TEXT, answerMessage, answerSha, b64DecodeUnicode, b64EncodeUnicode, fetchRevalidated, isTooLargeForInline, parseJsonOrDefault, rateOfAnswer, toJsonText, withoutLineFeeds } from "./contents-format.js";

const LIST_VERSIONS_KEPT = 3;
const listTextsByPath = new Map();   // path -> Map sha -> { text, canonical (true, false or unknown) }
const pendingListTexts = new Map();  // token -> { path, text }: encoded for a write not yet answered
let nextPendingListToken = 1;

function rememberListText(path, sha, text, canonical) {
  if (!sha) return;
  let versions = listTextsByPath.get(path);
  if (!versions) {
    versions = new Map();
    listTextsByPath.set(path, versions);
  }
  versions.delete(sha);
  versions.set(sha, { text: text, canonical: canonical });
  while (versions.size > LIST_VERSIONS_KEPT) versions.delete(versions.keys().next().value);
}

function knownListText(path, sha) {
  const versions = sha ? listTextsByPath.get(path) : null;
  return versions ? versions.get(sha) : undefined;
}

// One list element as it stands in a two-space indented list: nested lines indented once more
// (strings never hold a raw line feed, so every line feed is a line break of the layout).
function listEntryText(element) {
  return "  " + JSON.stringify(element, null, 2).replace(/\n/g, "\n  ");
}

// The text of `baseText`'s list with `elements` appended, in the form toJsonText writes, given
// that `baseText` is in that form: "[]", or "[\n" ... "\n]".
function appendedListText(baseText, elements) {
  const entries = elements.map(listEntryText).join(",\n");
  if (baseText === "[]") return "[\n" + entries + "\n]";
  return baseText.slice(0, -2) + ",\n" + entries + "\n]";
}

const JSON_LIST_CONTINUES = /^[ \t\n\r]*,/;
const JSON_TRAILING_SPACE = /[ \t\n\r]+$/;

// The elements that `text` holds after those of `baseText` (the text of a non-empty list), or
// null when `text` is not `baseText` with elements appended. Exact: the base's text up to its
// last element, then a comma, then at least one element and the closing bracket is the base's
// list extended by the elements after the comma.
function appendedElements(baseText, text) {
  const head = baseText.slice(0, baseText.lastIndexOf("]")).replace(JSON_TRAILING_SPACE, "");
  if (head === "" || !text.startsWith(head)) return null;
  const rest = text.slice(head.length);
  const comma = JSON_LIST_CONTINUES.exec(rest);
  if (!comma) return null;
  let elements;
  try {
    elements = JSON.parse("[" + rest.slice(comma[0].length));
  } catch (error) {
    return null; // the whole text does not parse either; the full read says so
  }
  return elements.length > 0 ? elements : null;
}

function isCanonicalListText(known) {
  if (known.canonical === undefined) {
    try {
      known.canonical = toJsonText(JSON.parse(known.text)) === known.text;
    } catch (error) {
      known.canonical = false;
    }
  }
  return known.canonical;
}

// The outcome of a stored version's content:
//   { kind: "same", sha }                          the held version (`heldSha`) itself
//   { kind: "appended", sha, baseSha, elements }   the list of `baseSha` and these elements
//   { kind: "full", sha, value, intact }           parsed whole ([] and intact false: no JSON)
//   { kind: "undecodable", sha, message }          the content is not Base64 of UTF-8
// `baseSha` names a held version that is a non-empty list, when there is one. An outcome that
// is no readable list (undecodable, no JSON, not a list) is marked `unreadable`.
function decodeListVersion(path, sha, content, heldSha, baseSha) {
  if (sha !== null && sha === heldSha) return { kind: "same", sha: sha };
  const known = knownListText(path, sha);
  let text;
  if (known) {
    text = known.text;
  } else {
    try {
      text = b64DecodeUnicode(withoutLineFeeds(content));
    } catch (error) {
      return { kind: "undecodable", sha: sha, message: errorMessage(error), unreadable: true };
    }
  }
  const base = knownListText(path, baseSha);
  const elements = base ? appendedElements(base.text, text) : null;
  if (elements) {
    if (!known) {
      const canonical = base.canonical === true && text === appendedListText(base.text, elements) ? true : undefined;
      rememberListText(path, sha, text, canonical);
    }
    return { kind: "appended", sha: sha, baseSha: baseSha, elements: elements };
  }
  if (!known) rememberListText(path, sha, text, undefined);
  const read = parseJsonOrDefault(text, () => []);
  const unreadable = !read.intact || !Array.isArray(read.value);
  return { kind: "full", sha: sha, value: unreadable ? [] : read.value, intact: read.intact, unreadable: unreadable };
}

export function errorMessage(error) {
  return error && error.message !== undefined ? error.message : String(error);
}

// The outcome of a request that got no usable answer (no connection, no answer within the time
// limit, an answer that broke off or is not JSON).
const NO_ANSWER_OUTCOME = Object.freeze({ kind: "error", message: NO_ANSWER_TEXT, noAnswer: true });

// The parsed JSON answer of a successful request; { failure } for any other outcome: a refused
// request carries its status, the answer's message and its rate headers.
async function answerJson(request) {
  let response;
  try {
    response = await request();
  } catch (error) {
    return { failure: { ...NO_ANSWER_OUTCOME } };
  }
  if (!response.ok) {
    const message = await answerMessage(response);
    return { failure: { kind: "status", status: response.status, message: message, rate: rateOfAnswer(response) } };
  }
  try {
    return { answer: await response.json() };
  } catch (error) {
    return { failure: { ...NO_ANSWER_OUTCOME } };
  }
}

// A revalidating read, within its time limit, whose answer's rate headers join `rates`, for the
// page to note.
async function fetchNotingRate(url, headers, rates, wantsBody) {
  const response = await fetchRevalidated(url, headers, wantsBody);
  rates.push(rateOfAnswer(response));
  return response;
}

// url -> { etag, outcome }: the last answer of that address that held no readable version. An
// answer with the same ETag is that version again, and is neither read nor decoded again: the
// page holds no sha for such a version and reads it again whenever it looks, which costs a 304.
const unreadableAnswers = new Map();

async function readVersionOutcome({ url, blobUrl, headers, heldSha, knownEtag }, decode, rates) {
  const unreadable = unreadableAnswers.get(url);
  const etagOf = (answer) => (answer.ok ? answer.headers.get("ETag") : null);
  const isHeld = (etag) => etag !== null && etag === knownEtag && heldSha !== null;
  const isKnownUnreadable = (etag) => etag !== null && unreadable !== undefined && etag === unreadable.etag;
  let response;
  try {
    response = await fetchNotingRate(url, headers, rates, (answer) => !isHeld(etagOf(answer)) && !isKnownUnreadable(etagOf(answer)));
  } catch (error) {
    return { ...NO_ANSWER_OUTCOME };
  }
  if (response.status === 404) return { kind: "absent" };
  const etag = etagOf(response);
  if (isHeld(etag)) return { kind: "same", sha: heldSha, etag: etag };
  if (isKnownUnreadable(etag)) return { ...unreadable.outcome, etag: etag };
  const read = await answerJson(() => response);
  if (read.failure) return read.failure;
  const sha = answerSha(read.answer);
  let outcome;
  if (sha !== null && sha === heldSha) {
    outcome = { kind: "same", sha: sha };
  } else if (isTooLargeForInline(read.answer)) {
    const blob = await answerJson(() => fetchNotingRate(blobUrl + sha, headers, rates));
    if (blob.failure) return blob.failure;
    outcome = decode(sha, blob.answer.content);
  } else {
    outcome = decode(sha, read.answer.content);
  }
  outcome.etag = etag;
  if (outcome.unreadable && etag !== null) unreadableAnswers.set(url, { etag: etag, outcome: outcome });
  else unreadableAnswers.delete(url);
  return outcome;
}

// Reads the stored version of a file relative to the version the page holds. `url` is its
// contents address, `blobUrl` the blob address without the sha, `headers` the request headers;
// `heldSha` names the version the page holds, `knownEtag` the ETag of an answer that named the
// held version: an answer with that ETag is not read further, one with the held sha is not
// decoded. `decode(sha, content)` makes the outcome of any other version (marked `unreadable`
// when it holds no readable version). The outcome also has the answer's `etag`; or it is
// { kind: "absent" }, { kind: "status", status, message, rate } for a refused request, or
// { kind: "error", message, noAnswer: true } when the request got no usable answer (it failed,
// ran out of time, or its answer is not JSON). Every outcome carries `rates`, the rate headers
// of each answer.
export async function readStoredVersion(args, decode) {
  const rates = [];
  const outcome = await readVersionOutcome(args, decode, rates);
  outcome.rates = rates;
  return outcome;
}

// Reads the stored version of a list file (readStoredVersion); `baseSha` names the held version
// when it is a non-empty list. The outcome is one of decodeListVersion's.
function readListVersion(args) {
  return readStoredVersion(args, (sha, content) => decodeListVersion(args.path, sha, content, args.heldSha, args.baseSha));
}

// The Base64 content of version `baseSha` with `elements` appended, when that version's text is
// known and in the written form: { token, content }; null otherwise (the caller encodes the
// whole list). The text waits under `token` for the write's outcome (listTextStored, listTextDropped).
function encodeListAppend({ path, baseSha, elements }) {
  const base = knownListText(path, baseSha);
  if (!base || !isCanonicalListText(base)) return null;
  const text = appendedListText(base.text, elements);
  const token = nextPendingListToken++;
  pendingListTexts.set(token, { path: path, text: text });
  return { token: token, content: b64EncodeUnicode(text) };
}

function listTextStored({ token, sha }) {
  const pending = pendingListTexts.get(token);
  pendingListTexts.delete(token);
  if (pending) rememberListText(pending.path, sha, pending.text, true);
  return null;
}

function listTextDropped({ token }) {
  pendingListTexts.delete(token);
  return null;
}

// The text of a version the page wrote whole.
function rememberWrittenListText({ path, sha, text }) {
  rememberListText(path, sha, text, true);
  return null;
}

export const LIST_FILE_OPERATIONS = {
  read: readListVersion,
  encodeAppend: encodeListAppend,
  textStored: listTextStored,
  textDropped: listTextDropped,
  rememberText: rememberWrittenListText,
};
