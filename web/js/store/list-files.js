// Append-only JSON list files (the chat shards): read and written like any JSON file and under
// the same rule for reads overtaken by writes (sharedRead and countedWrite, store-client.js),
// with two differences that keep the chat timer's once-a-second re-read cheap on large shards:
// - The owner never changes a list it was given or has written: it appends by making a new
//   list. A list that extends another is then told by the identity of its elements
//   (listExtends), and the page holds each stored version as one list it can share.
// - Reading (the requests included), decoding and parsing run in a worker, relative to the
//   version the page holds: an answer whose ETag names that version is not even read, an answer
//   with its sha is not decoded, and a version that only gained elements hands over only those.
//   A write whose list extends the held version has only its new elements encoded.
import { answerSha, b64EncodeUnicode, toJsonText } from "./contents-format.js";
import { LIST_FILE_OPERATIONS } from "./list-file-operations.js";
import { noteRates, untilLimitPauseEnds } from "./rate-limits.js";
import { contentsUrl, contentsWrite, countedWrite, githubHeaders, readRefusalError, repoApiUrl, requireUsableSettings, sharedRead } from "./store-client.js";

// path -> { sha, value, intact }: the stored version the page holds, as installed or written.
const listFileHeld = new Map();
// path -> { etag, sha }: the version that the last decoded answer's ETag names.
const listFileEtags = new Map();

// True when `list` holds the elements of `base`, the same ones in the same places, and maybe more.
export function listExtends(list, base) {
  if (!Array.isArray(list) || !Array.isArray(base) || list.length < base.length) return false;
  for (let i = 0; i < base.length; i++) {
    if (list[i] !== base[i]) return false;
  }
  return true;
}

// ---- The worker, or the same operations on the page's thread ----

const LIST_FILE_WORKER_SCRIPT = new URL("./list-file-worker.js", import.meta.url);
let listFileWorker;                  // undefined until first used; null when none could start
let nextListFileCall = 1;
const pendingListFileCalls = new Map(); // id -> { op, args, resolve, reject }

// True while the operations run in the worker (false before its first use and once given up).
export function listFilesInWorker() {
  return Boolean(listFileWorker);
}

function runListFileOperationHere(op, args) {
  return Promise.resolve().then(() => LIST_FILE_OPERATIONS[op](args));
}

// A worker that fails to start (or is refused by the page's policy) hands its calls back to
// the page's thread; its remembered texts are lost, so the next reads decode whole. Calls are
// copied to the worker, never transferred, so that they can be run again here.
function giveUpListFileWorker() {
  if (listFileWorker) listFileWorker.terminate();
  listFileWorker = null;
  const calls = Array.from(pendingListFileCalls.values());
  pendingListFileCalls.clear();
  for (const call of calls) runListFileOperationHere(call.op, call.args).then(call.resolve, call.reject);
}

function answerListFileCall(event) {
  const call = pendingListFileCalls.get(event.data.id);
  if (!call) return;
  pendingListFileCalls.delete(event.data.id);
  if (event.data.error !== undefined) call.reject(new Error(event.data.error));
  else call.resolve(event.data.result);
}

function startListFileWorker() {
  try {
    const worker = new Worker(LIST_FILE_WORKER_SCRIPT, { type: "module" });
    worker.addEventListener("message", answerListFileCall);
    worker.addEventListener("error", (event) => {
      event.preventDefault();
      console.warn("List-file worker unavailable; decoding on the page.", event.message);
      giveUpListFileWorker();
    });
    return worker;
  } catch (error) {
    console.warn("List-file worker unavailable; decoding on the page.", error);
    return null;
  }
}

// Runs one of LIST_FILE_OPERATIONS with plain-data arguments; resolves with its result.
export function listFileCall(op, args) {
  if (listFileWorker === undefined) listFileWorker = startListFileWorker();
  if (!listFileWorker) return runListFileOperationHere(op, args);
  return new Promise((resolve, reject) => {
    const id = nextListFileCall++;
    pendingListFileCalls.set(id, { op: op, args: args, resolve: resolve, reject: reject });
    listFileWorker.postMessage({ id: id, op: op, args: args });
  });
}

// ---- Reading ----

function absentListVersion(held) {
  return held && held.sha === null ? held : { sha: null, value: [], intact: true };
}

// The sha a new version may be told apart from: the held version, when it is a non-empty list.
function listDeltaBase(held) {
  return held && held.intact && Array.isArray(held.value) && held.value.length > 0 ? held.sha : null;
}

function versionFromOutcome(outcome, held) {
  if (outcome.unreadable) return { sha: outcome.sha, unreadable: true };
  switch (outcome.kind) {
    case "same": return held;
    case "appended": return { sha: outcome.sha, value: held.value.concat(outcome.elements), intact: true };
    default: return { sha: outcome.sha, value: outcome.value, intact: true }; // full
  }
}

// The error of a read outcome that got no usable answer, marked as noAnswerError marks it.
export function outcomeError(outcome) {
  const error = new Error(outcome.message);
  if (outcome.noAnswer) error.noAnswer = true;
  return error;
}

// The stored version of `path`: { sha, value, intact }, or { sha, unreadable } when it holds no
// readable list (not UTF-8, not JSON, not a list). Throws on a refused read and on a request
// without a usable answer.
async function readListVersionOf(path, readErrorText) {
  requireUsableSettings();
  await untilLimitPauseEnds();
  const held = listFileHeld.get(path) || null;
  const named = listFileEtags.get(path);
  const outcome = await listFileCall("read", {
    path: path,
    url: contentsUrl(path),
    blobUrl: repoApiUrl("/git/blobs/"),
    headers: githubHeaders(),
    heldSha: held ? held.sha : null,
    baseSha: listDeltaBase(held),
    knownEtag: held && named && named.sha === held.sha ? named.etag : null,
  });
  noteRates(outcome.rates);
  if (outcome.kind === "absent") return absentListVersion(held);
  if (outcome.kind === "status") throw readRefusalError(outcome, readErrorText);
  if (outcome.kind === "error") throw outcomeError(outcome);
  if (outcome.etag && outcome.sha && !outcome.unreadable) listFileEtags.set(path, { etag: outcome.etag, sha: outcome.sha });
  return versionFromOutcome(outcome, held);
}

// Reading a list file for its owner, as readJsonFile reads a JSON file (same callbacks, same
// result, same rule), with the empty list as the empty default and a list as the only readable
// value: a version that holds none gives takeUnreadable() alone, and is never held. `takeDocument`
// receives the held version's own list whenever the stored version is unchanged; the owner must
// not change it.
export function readJsonListFile(path, readErrorText, owner) {
  return sharedRead(path, async (isCurrent) => {
    const version = await readListVersionOf(path, readErrorText);
    if (!isCurrent()) return false;
    if (version.unreadable) {
      owner.takeUnreadable();
      return true;
    }
    owner.takeSha(version.sha);
    listFileHeld.set(path, version);
    owner.takeDocument({ value: version.value, intact: true });
    return true;
  });
}

// ---- Writing ----

// The Base64 content of `list` for a write carrying `sha`, with what to do once the write is
// answered: keep(newSha) tells the decoder the new version's text, drop() forgets it.
async function encodeListFile(path, list, sha) {
  const held = listFileHeld.get(path);
  if (sha && held && held.sha === sha && list.length > held.value.length && listExtends(list, held.value)) {
    const encoded = await listFileCall("encodeAppend", { path: path, baseSha: sha, elements: list.slice(held.value.length) });
    if (encoded) {
      return {
        content: encoded.content,
        keep: (newSha) => listFileCall("textStored", { token: encoded.token, sha: newSha }),
        drop: () => listFileCall("textDropped", { token: encoded.token }),
      };
    }
  }
  const text = toJsonText(list);
  return {
    content: b64EncodeUnicode(text),
    keep: (newSha) => listFileCall("rememberText", { path: path, sha: newSha, text: text }),
    drop: () => {},
  };
}

// Writing a list file, as writeJsonFile writes a JSON file: the whole list in the two-space
// form; result the new sha. On success the written list is the held version.
export function writeJsonListFile(path, list, message, sha, writeErrorText) {
  return countedWrite(path, async () => {
    const encoded = await encodeListFile(path, list, sha);
    let written;
    try {
      written = await contentsWrite(path, encoded.content, message, sha, writeErrorText);
    } catch (error) {
      encoded.drop();
      throw error;
    }
    const newSha = answerSha(written);
    listFileHeld.set(path, { sha: newSha, value: list, intact: true });
    encoded.keep(newSha);
    return newSha;
  });
}
