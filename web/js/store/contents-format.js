// What the contents API's answers and the stored JSON files look like, with no state: the text
// codec, the revalidating read, the fields of a contents answer, and the JSON text of a file.
// The page and the list-file worker load it alike.

// ---- Codec: UTF-8 text <-> standard Base64 ----

const strictUtf8Decoder = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });

export function bytesToBase64(bytes) {
  if (typeof bytes.toBase64 === "function") return bytes.toBase64();
  let binary = "";
  const chunk = 0x8000; // keeps String.fromCharCode's argument list small
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

// Both paths skip ASCII white space and throw on any other character outside the alphabet.
export function base64ToBytes(text) {
  if (typeof Uint8Array.fromBase64 === "function") return Uint8Array.fromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function b64EncodeUnicode(str) {
  return bytesToBase64(new TextEncoder().encode(str));
}

// A leading byte-order mark stays in the text as U+FEFF; invalid UTF-8 throws.
export function b64DecodeUnicode(str) {
  return strictUtf8Decoder.decode(base64ToBytes(str));
}

// The git blob sha of a text's UTF-8 bytes: the sha the repository names a file with that text
// by, so a write that would store the bytes already stored can be told before it is sent.
export async function gitBlobSha(text) {
  const body = new TextEncoder().encode(text);
  const header = new TextEncoder().encode("blob " + body.length + "\0");
  const bytes = new Uint8Array(header.length + body.length);
  bytes.set(header);
  bytes.set(body, header.length);
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-1", bytes));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, "0")).join("");
}

// ---- Requests with a time limit ----

// What a request that got no answer the page can use says: no connection, no answer within its
// time limit, or an answer that broke off or cannot be read.
export const NO_ANSWER_TEXT = "Brak połączenia z repozytorium – sprawdź internet.";
// The whole answer, body included, must come within this time; a request that sends a body
// (a write, an upload) gets a second more for every 64 KiB of it, a slow line's pace.
export const ANSWER_TIME_LIMIT_MS = 20 * 1000;
const SLOW_LINE_BYTES_PER_SECOND = 64 * 1024;
// Statuses whose answers have no body by definition.
const NULL_BODY_STATUSES = [101, 204, 205, 304];

export function answerTimeLimitMs(bodyLength) {
  return ANSWER_TIME_LIMIT_MS + Math.ceil(bodyLength / SLOW_LINE_BYTES_PER_SECOND) * 1000;
}

// A request without a usable answer: it may or may not have reached the service.
export function noAnswerError() {
  const error = new Error(NO_ANSWER_TEXT);
  error.noAnswer = true;
  return error;
}

// A write without a usable answer: it may have been stored all the same, so the action looks
// for its change on the latest version before it tries again (file-actions.js).
export function answerLostError() {
  const error = noAnswerError();
  error.answerLost = true;
  return error;
}

function answerInit(response) {
  return { status: response.status, statusText: response.statusText, headers: response.headers };
}

// Sends a request and reads its whole answer within the time limit. Resolves an answer whose
// body is already here, or none when `wantsBody(response)` says its headers tell enough (the
// body is then never read). A failed request, a time-out and a body that breaks off all throw
// noAnswerError, so a store that does not answer ends the request instead of holding it.
export async function fetchWithinTimeLimit(url, init, wantsBody) {
  const controller = new AbortController();
  const bodyLength = typeof init.body === "string" ? init.body.length : 0;
  const timer = setTimeout(() => controller.abort(), answerTimeLimitMs(bodyLength));
  try {
    const response = await fetch(url, { ...init, signal: controller.signal });
    if (NULL_BODY_STATUSES.includes(response.status) || (wantsBody && !wantsBody(response))) {
      if (response.body) response.body.cancel().catch(() => {});
      return new Response(null, answerInit(response));
    }
    return new Response(await response.arrayBuffer(), answerInit(response));
  } catch (error) {
    throw noAnswerError();
  } finally {
    clearTimeout(timer);
  }
}

// The parsed JSON body of an answer; a body that is not JSON is an answer the page cannot use.
export async function readAnswerJson(response) {
  try {
    return await response.json();
  } catch (error) {
    throw noAnswerError();
  }
}

// ---- Contents answers ----

// GET of a repository address that always revalidates: the hosted service marks its
// answers cacheable, and a stale answer would make every later write carry an old sha.
// An unchanged file then costs a 304, which the browser turns back into the full answer.
export function revalidatedGet(headers) {
  return { method: "GET", headers: headers, cache: "no-cache" };
}

export function fetchRevalidated(url, headers, wantsBody) {
  return fetchWithinTimeLimit(url, revalidatedGet(headers), wantsBody);
}

// ---- The hosted service's limits, as its answers report them ----

// Waits that the headers ask for are bounded: a missing, garbled or absurd value never stops
// the page for long, nor lets it hammer the service.
export const LIMIT_WAIT_MIN_MS = 1000;
export const LIMIT_WAIT_MAX_MS = 10 * 60 * 1000;
const LIMIT_DEFAULT_WAIT_MS = 60 * 1000;
const SMALL_NUMBER = /^[0-9]{1,10}$/;

function headerNumber(headers, name) {
  const text = headers.get(name);
  if (text === null) return null;
  const trimmed = text.trim();
  return SMALL_NUMBER.test(trimmed) ? Number(trimmed) : null;
}

// The rate headers of an answer as plain data: { limit, remaining, used, reset (epoch ms),
// retryAfterMs }, each null when missing or not a small whole number.
export function rateOfAnswer(response) {
  const headers = response.headers;
  const reset = headerNumber(headers, "x-ratelimit-reset");
  const retryAfter = headerNumber(headers, "retry-after");
  return {
    limit: headerNumber(headers, "x-ratelimit-limit"),
    remaining: headerNumber(headers, "x-ratelimit-remaining"),
    used: headerNumber(headers, "x-ratelimit-used"),
    reset: reset === null ? null : reset * 1000,
    retryAfterMs: retryAfter === null ? null : retryAfter * 1000,
  };
}

const RATE_LIMIT_MESSAGE = /rate limit/i;

// True when a refusal is the service's limit, not a wrong token or a missing right: a 429, or
// a 403 that asks to wait, reports an exhausted budget or says so in its message.
export function isRateLimitRefusal(status, rate, message) {
  if (status === 429) return true;
  if (status !== 403) return false;
  return (rate && (rate.retryAfterMs !== null || rate.remaining === 0)) || RATE_LIMIT_MESSAGE.test(message || "");
}

// How long a limit refusal asks to wait, in ms from `now`: `retry-after` when given; else the
// budget's reset when it is used up; else a minute. Always within the bounds above.
export function limitWaitMs(rate, now) {
  let wait = LIMIT_DEFAULT_WAIT_MS;
  if (rate && rate.retryAfterMs !== null) wait = rate.retryAfterMs;
  else if (rate && rate.remaining === 0 && rate.reset !== null) wait = rate.reset - now;
  return Math.min(LIMIT_WAIT_MAX_MS, Math.max(LIMIT_WAIT_MIN_MS, wait));
}

export function withoutLineFeeds(base64) {
  return typeof base64 === "string" ? base64.replace(/\n/g, "") : "";
}

export function answerSha(answer) {
  return typeof answer.sha === "string" && answer.sha !== "" ? answer.sha : null;
}

// Files too large to come inline arrive with encoding "none" and no content; their
// bytes come from the blob endpoint, so such a file is never mistaken for an empty one.
export function isTooLargeForInline(answer) {
  return answer.encoding === "none" && !answer.content && answerSha(answer) !== null;
}

// ---- JSON text ----

// Two-space indentation, no final line feed, "[]" / "{}" for empties, non-ASCII as is.
export function toJsonText(doc) {
  return JSON.stringify(doc, null, 2);
}

// JSON's white space; a file holding only this holds no data.
const JSON_BLANK_TEXT = /^[ \t\n\r]*$/;

// Parses strict JSON; `intact` is false when the stored text held something that does not
// parse (an empty or blank file holds nothing, so it stays intact and may be overwritten).
export function parseJsonOrDefault(text, emptyDefault) {
  try {
    return { value: JSON.parse(text), intact: true };
  } catch (err) {
    return { value: emptyDefault(), intact: JSON_BLANK_TEXT.test(text) };
  }
}

// The body of a contents write: the commit message, the Base64 content and, when the file
// exists, the sha of the version it replaces.
export function contentsWriteBody(message, content, sha) {
  const body = { message: message, content: content };
  if (sha) body.sha = sha;
  return JSON.stringify(body);
}

// The `message` of an answer's JSON body; empty when it has none.
export async function answerMessage(response) {
  try {
    const body = await response.json();
    return body && typeof body.message === "string" ? body.message : "";
  } catch (error) {
    return "";
  }
}
