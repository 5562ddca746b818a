"use strict";
// Repository contents client: the text codec, the contents read and write, and the
// JSON file read and write sequences that the account document, the chat shards and
// the GIF catalogue share. Every failure is a thrown Error with a message.

const GITHUB_FILE_PATH = "kwverify.json";
const CHAT_FILES = ["Chating.json"].concat(
  Array.from({ length: 19 }, (_, k) => "Chating" + (k + 2) + ".json"));
const GITHUB_UPLOAD_DIR = "uploads";
const GITHUB_GIF_DIR = "gifs";
const GITHUB_GIF_META = "gifs/gifs.json";

// ---- Codec: UTF-8 text <-> standard Base64 ----

const strictUtf8Decoder = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });

function bytesToBase64(bytes) {
  if (typeof bytes.toBase64 === "function") return bytes.toBase64();
  let binary = "";
  const chunk = 0x8000; // keeps String.fromCharCode's argument list small
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

// Both paths skip ASCII white space and throw on any other character outside the alphabet.
function base64ToBytes(text) {
  if (typeof Uint8Array.fromBase64 === "function") return Uint8Array.fromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function b64EncodeUnicode(str) {
  return bytesToBase64(new TextEncoder().encode(str));
}

// A leading byte-order mark stays in the text as U+FEFF; invalid UTF-8 throws.
function b64DecodeUnicode(str) {
  return strictUtf8Decoder.decode(base64ToBytes(str));
}

// ---- Requests ----

// Unusable deployment settings would send every request to a wrong address, where a 404
// reads as "file absent": nothing is sent at all then.
function requireUsableSettings() {
  if (DEPLOYMENT_SETTINGS_ERROR !== null) throw new Error(DEPLOYMENT_SETTINGS_ERROR);
}

function githubHeaders() {
  return {
    "Authorization": "Bearer " + GITHUB_TOKEN,
    "Accept": "application/vnd.github+json",
  };
}

function repoApiUrl(rest) {
  return GITHUB_API_ROOT + "/repos/" + GITHUB_OWNER + "/" + GITHUB_REPO + rest;
}

function contentsUrl(path) {
  return repoApiUrl("/contents/" + path);
}

function withoutLineFeeds(base64) {
  return typeof base64 === "string" ? base64.replace(/\n/g, "") : "";
}

// GET of a repository address that always revalidates: the hosted service marks its
// answers cacheable, and a stale answer would make every later write carry an old sha.
// An unchanged file then costs a 304, which the browser turns back into the full answer.
async function fetchFresh(url) {
  requireUsableSettings();
  return fetch(url, { method: "GET", headers: githubHeaders(), cache: "no-cache" });
}

// The parsed contents answer, or null when the file is absent.
async function readContentsAnswer(path, readErrorText) {
  const response = await fetchFresh(contentsUrl(path));
  if (response.status === 404) return null;
  if (!response.ok) throw new Error(readErrorText(response.status));
  return response.json();
}

function answerSha(answer) {
  return typeof answer.sha === "string" && answer.sha !== "" ? answer.sha : null;
}

// Files too large to come inline arrive with encoding "none" and no content; their
// bytes come from the blob endpoint, so such a file is never mistaken for an empty one.
function isTooLargeForInline(answer) {
  return answer.encoding === "none" && !answer.content && answerSha(answer) !== null;
}

async function readBlobContent(sha, readErrorText) {
  const response = await fetchFresh(repoApiUrl("/git/blobs/" + sha));
  if (!response.ok) throw new Error(readErrorText(response.status));
  const blob = await response.json();
  return withoutLineFeeds(blob.content);
}

async function answerContent(answer, readErrorText) {
  if (isTooLargeForInline(answer)) return readBlobContent(answerSha(answer), readErrorText);
  return withoutLineFeeds(answer.content);
}

// Contents read: null when absent, else { sha, content } with the Base64 content on one line.
async function contentsRead(path, readErrorText) {
  const answer = await readContentsAnswer(path, readErrorText);
  if (answer === null) return null;
  return { sha: answerSha(answer), content: await answerContent(answer, readErrorText) };
}

// Contents write: the answer's `content` object (callers use its sha and download_url).
async function contentsWrite(path, content, message, sha, writeErrorText) {
  requireUsableSettings();
  const body = { message: message, content: content };
  if (sha) body.sha = sha;
  const response = await fetch(contentsUrl(path), {
    method: "PUT",
    headers: githubHeaders(),
    body: JSON.stringify(body),
  });
  if (!response.ok) throw new Error(writeErrorText(response.status));
  const answer = await response.json();
  return answer.content;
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

// Two-space indentation, no final line feed, "[]" / "{}" for empties, non-ASCII as is.
function toJsonText(doc) {
  return JSON.stringify(doc, null, 2);
}

// Parses strict JSON; `intact` is false when the stored text held something that
// does not parse (an empty file holds nothing, so it stays intact).
function parseJsonOrDefault(text, emptyDefault) {
  try {
    return { value: JSON.parse(text), intact: true };
  } catch (err) {
    return { value: emptyDefault(), intact: text === "" };
  }
}

// Reading a JSON file. `emptyDefault` makes a fresh empty value; `takeSha` receives the
// file's sha (null when absent) before decoding, so a decoding failure leaves the new sha.
// Result: { value, intact }.
async function readJsonFile(path, readErrorText, emptyDefault, takeSha) {
  const answer = await readContentsAnswer(path, readErrorText);
  if (answer === null) {
    takeSha(null);
    return { value: emptyDefault(), intact: true };
  }
  const sha = answerSha(answer);
  let text = rememberedText(path, sha);
  const content = text === undefined ? await answerContent(answer, readErrorText) : null;
  takeSha(sha);
  if (text === undefined) {
    text = b64DecodeUnicode(content);
    rememberDecodedText(path, sha, text);
  }
  return parseJsonOrDefault(text, emptyDefault);
}

// Writing a JSON file: the whole document; result the new sha (null when the answer has none).
async function writeJsonFile(path, doc, message, sha, writeErrorText) {
  const text = toJsonText(doc);
  const written = await contentsWrite(path, b64EncodeUnicode(text), message, sha, writeErrorText);
  const newSha = written && typeof written.sha === "string" && written.sha !== "" ? written.sha : null;
  rememberDecodedText(path, newSha, text);
  return newSha;
}
