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

// ---- Contents answers ----

// GET of a repository address that always revalidates: the hosted service marks its
// answers cacheable, and a stale answer would make every later write carry an old sha.
// An unchanged file then costs a 304, which the browser turns back into the full answer.
export function fetchRevalidated(url, headers) {
  return fetch(url, { method: "GET", headers: headers, cache: "no-cache" });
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
