// Repository contents client: the contents read and write, and the JSON file read and write
// sequences that the account document, the chat shards and the GIF catalogue share. Every
// failure is a thrown Error with a message. The text codec and the answer's fields are in
// contents-format.js.
import { DEPLOYMENT_SETTINGS_ERROR, GITHUB_API_ROOT, GITHUB_OWNER, GITHUB_REPO, GITHUB_TOKEN } from "../shell/settings.js";
import { answerLostError, answerMessage, answerSha, b64DecodeUnicode, b64EncodeUnicode, contentsWriteBody, fetchWithinTimeLimit, isTooLargeForInline, parseJsonOrDefault, rateOfAnswer, readAnswerJson, revalidatedGet, toJsonText, withoutLineFeeds } from "./contents-format.js";
import { isPlainObject } from "./stored-values.js";
import { limitRefusal, noteRate, untilLimitPauseEnds } from "./rate-limits.js";

export const GITHUB_FILE_PATH = "kwverify.json";
export const CHAT_FILES = ["Chating.json"].concat(
  Array.from({ length: 19 }, (_, k) => "Chating" + (k + 2) + ".json"));
export const GITHUB_UPLOAD_DIR = "uploads";
export const GITHUB_GIF_DIR = "gifs";
export const GITHUB_GIF_META = "gifs/gifs.json";

// ---- Requests ----

// Unusable deployment settings would send every request to a wrong address, where a 404
// reads as "file absent": nothing is sent at all then.
export function requireUsableSettings() {
  if (DEPLOYMENT_SETTINGS_ERROR !== null) throw new Error(DEPLOYMENT_SETTINGS_ERROR);
}

export function githubHeaders() {
  return {
    "Authorization": "Bearer " + GITHUB_TOKEN,
    "Accept": "application/vnd.github+json",
  };
}

export function repoApiUrl(rest) {
  return GITHUB_API_ROOT + "/repos/" + GITHUB_OWNER + "/" + GITHUB_REPO + rest;
}

export function contentsUrl(path) {
  return repoApiUrl("/contents/" + path);
}

// A request of the page to the repository: none is sent while a limit pause lasts, every
// request has its time limit (a request without a usable answer throws noAnswerError, in
// Polish), and every answer's report of the budget is noted. `wantsBody` as for
// fetchWithinTimeLimit.
async function repositoryFetch(url, init, wantsBody) {
  requireUsableSettings();
  await untilLimitPauseEnds();
  const response = await fetchWithinTimeLimit(url, init, wantsBody);
  noteRate(rateOfAnswer(response));
  return response;
}

export function fetchFresh(url, wantsBody) {
  return repositoryFetch(url, revalidatedGet(githubHeaders()), wantsBody);
}

// The error of a refused read, { status, message, rate }: the service's limit (which pauses
// the page), else the caller's text for the status.
export function readRefusalError(refused, readErrorText) {
  return limitRefusal(refused.status, refused.rate, refused.message) || new Error(readErrorText(refused.status));
}

export async function readRefusal(response, readErrorText) {
  const refused = { status: response.status, message: await answerMessage(response), rate: rateOfAnswer(response) };
  return readRefusalError(refused, readErrorText);
}

// The parsed contents answer (the file's sha, content and download address), or null when the
// file is absent.
export async function readContentsAnswer(path, readErrorText) {
  const response = await fetchFresh(contentsUrl(path));
  if (response.status === 404) return null;
  if (!response.ok) throw await readRefusal(response, readErrorText);
  return readAnswerJson(response);
}

async function readBlobContent(sha, readErrorText) {
  const response = await fetchFresh(repoApiUrl("/git/blobs/" + sha));
  if (!response.ok) throw await readRefusal(response, readErrorText);
  const blob = await readAnswerJson(response);
  return withoutLineFeeds(blob.content);
}

async function answerContent(answer, readErrorText) {
  if (isTooLargeForInline(answer)) return readBlobContent(answerSha(answer), readErrorText);
  return withoutLineFeeds(answer.content);
}

// Contents read: null when absent, else { sha, content } with the Base64 content on one line.
export async function contentsRead(path, readErrorText) {
  const answer = await readContentsAnswer(path, readErrorText);
  if (answer === null) return null;
  return { sha: answerSha(answer), content: await answerContent(answer, readErrorText) };
}

// The `content` object of a write's answer, which names the stored version's sha; null when the
// answer holds none.
async function writtenContent(response) {
  try {
    const answer = await response.json();
    return isPlainObject(answer) && isPlainObject(answer.content) && answerSha(answer.content) !== null ? answer.content : null;
  } catch (error) {
    return null;
  }
}

// Contents write: the answer's `content` object (callers use its sha and download_url). A write
// whose answer is lost (no connection, no answer in time, an answer that cannot be read) throws
// answerLostError: it may have been stored.
export async function contentsWrite(path, content, message, sha, writeErrorText) {
  let response;
  try {
    response = await repositoryFetch(contentsUrl(path), {
      method: "PUT",
      headers: githubHeaders(),
      body: contentsWriteBody(message, content, sha),
    });
  } catch (error) {
    throw error.noAnswer ? answerLostError() : error;
  }
  if (!response.ok) throw writeRefusal(response.status, await answerMessage(response), writeErrorText, rateOfAnswer(response));
  tellStoredWrite(path);
  const written = await writtenContent(response);
  if (written === null) throw answerLostError();
  return written;
}

// The error of a refused write, from its status, the answer's message and its rate headers.
// A refusal by the service's limit pauses the page (see rate-limits.js). `versionConflict`
// marks a refusal because the stored file moved on since the version the write names: 409,
// or 422 about the sha (the file appeared meanwhile).
export function writeRefusal(status, message, writeErrorText, rate) {
  const limited = limitRefusal(status, rate, message);
  if (limited) return limited;
  const error = new Error(writeErrorText(status));
  error.versionConflict = status === 409 || (status === 422 && /sha/i.test(message));
  return error;
}

// ---- JSON files ----

// Last decoded text per path, keyed by the sha that names its bytes: the chat shards
// are re-read every second, and an unchanged file need not be decoded again.
const decodedTextByPath = new Map();

function rememberDecodedText(path, sha, text) {
  if (sha) decodedTextByPath.set(path, { sha: sha, text: text });
}

function rememberedText(path, sha) {
  const last = decodedTextByPath.get(path);
  return sha && last && last.sha === sha ? last.text : undefined;
}

// ---- One read in flight per file, and no answer older than a write ----
//
// readJsonFile and writeJsonFile (and the list files built on them) keep, per repository
// path, the read in flight, the writes in flight and a count of write events (a write counts
// once when it starts and once when it ends):
// - A read asked for while a read of the same path is in flight, with no write of that path
//   started or ended since that read was sent, waits for that read instead of sending its
//   own: one request, one answer, installed once.
// - A read's answer is installed into the owner's cache only when no write of the path was
//   in flight when the read was sent and none started or ended after it was sent. Otherwise
//   the owner keeps what it holds (a write's document and sha are newer than the answer, or
//   are about to be) and the read ends without installing anything; the next read takes the
//   stored state.
// Without this an older answer could put old content beside a new sha, and the next write
// would erase what the last one stored: a read sent while a write waits may be answered
// before the write lands, and the write's sha would then join the answer's older content.
const fileTrafficByPath = new Map();

function fileTraffic(path) {
  let traffic = fileTrafficByPath.get(path);
  if (!traffic) {
    traffic = { writeEvents: 0, writesInFlight: 0, readInFlight: null };
    fileTrafficByPath.set(path, traffic);
  }
  return traffic;
}

// Runs `read(isCurrent)`, or shares the read of `path` in flight when it is still current.
// `isCurrent()` is true when no write of `path` was in flight as the read was sent and none
// has started or ended since.
export function sharedRead(path, read) {
  const traffic = fileTraffic(path);
  const inFlight = traffic.readInFlight;
  if (inFlight && inFlight.writeEventsAtSend === traffic.writeEvents) return inFlight.promise;
  const writeEventsAtSend = traffic.writeEvents;
  const quietAtSend = traffic.writesInFlight === 0;
  const entry = { writeEventsAtSend: writeEventsAtSend, promise: null };
  entry.promise = read(() => quietAtSend && traffic.writeEvents === writeEventsAtSend).finally(() => {
    if (traffic.readInFlight === entry) traffic.readInFlight = null;
  });
  traffic.readInFlight = entry;
  return entry.promise;
}

// Told of every write of this page that was stored: other pages' changes that the write's
// version joined are then worth looking for at once.
const storedWriteListeners = [];

export function onStoredWrite(listener) {
  storedWriteListeners.push(listener);
}

export function tellStoredWrite(path) {
  for (const listener of storedWriteListeners) listener(path);
}

export async function countedWrite(path, write) {
  const traffic = fileTraffic(path);
  traffic.writeEvents++;
  traffic.writesInFlight++;
  try {
    return await write();
  } finally {
    traffic.writesInFlight--;
    traffic.writeEvents++;
  }
}

// The stored text of `content`, or null when it is not Base64 of UTF-8 text.
function decodedOrNull(content) {
  try {
    return b64DecodeUnicode(content);
  } catch (error) {
    return null;
  }
}

// Reading a JSON file for its owner, the one part of the page that caches that path:
//   readJsonFile(path, readErrorText, emptyDefault, { heldSha, accepts, takeSha, takeDocument, takeUnreadable })
// `emptyDefault()` makes a fresh empty value. `heldSha`, when given, is the sha of the version
// the owner holds: an answer naming it is taken as unchanged (takeSha only, nothing decoded).
// While the answer is current (above), a readable version gives
//   takeSha(sha), the stored version's sha (null when the file is absent), then
//   takeDocument({ value, intact: true }), the parsed document (the empty default for an absent
//     or blank file);
// and a version that is not readable (not UTF-8, not JSON, or a value `accepts(value)` refuses)
// gives takeUnreadable() alone: the owner keeps no sha for it, so nothing is ever written over
// it, and refuses its writes until a read finds a readable version.
// Resolves true when the answer was installed, false when a write overtook it. A caller that
// joins a read in flight shares its outcome, failure included; its own callbacks go unused.
export function readJsonFile(path, readErrorText, emptyDefault, owner) {
  return sharedRead(path, async (isCurrent) => {
    const answer = await readContentsAnswer(path, readErrorText);
    if (answer === null) {
      if (!isCurrent()) return false;
      owner.takeSha(null);
      if (owner.heldSha === null) return true;
      owner.takeDocument({ value: emptyDefault(), intact: true });
      return true;
    }
    const sha = answerSha(answer);
    if (owner.heldSha !== undefined && sha !== null && sha === owner.heldSha) {
      if (!isCurrent()) return false;
      owner.takeSha(sha);
      return true;
    }
    let text = rememberedText(path, sha);
    const content = text === undefined ? await answerContent(answer, readErrorText) : null;
    if (!isCurrent()) return false;
    if (text === undefined) {
      text = decodedOrNull(content);
      if (text !== null) rememberDecodedText(path, sha, text);
    }
    const read = text === null ? { intact: false } : parseJsonOrDefault(text, emptyDefault);
    if (!read.intact || (owner.accepts && !owner.accepts(read.value))) {
      owner.takeUnreadable();
      return true;
    }
    owner.takeSha(sha);
    owner.takeDocument({ value: read.value, intact: true });
    return true;
  });
}

// Writing a JSON file: the whole document; result the new sha.
// The caller stores that sha beside its document: sha = await writeJsonFile(...).
export function writeJsonFile(path, doc, message, sha, writeErrorText) {
  return countedWrite(path, async () => {
    const text = toJsonText(doc);
    const written = await contentsWrite(path, b64EncodeUnicode(text), message, sha, writeErrorText);
    const newSha = answerSha(written);
    rememberDecodedText(path, newSha, text);
    return newSha;
  });
}
