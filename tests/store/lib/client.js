'use strict';
// Requests a client of the repository-contents API sends, plus the Base64 and git helpers
// the protocol tests compare answers with.
const http = require('node:http');
const { execFileSync } = require('node:child_process');

// An origin of the launcher's pages, which the store allows by default.
const PAGE_ORIGIN = 'http://127.0.0.1:48080';

function authHeaders(store, extra = {}) {
  return {
    Authorization: `Bearer ${store.token}`,
    Accept: 'application/vnd.github+json',
    ...extra,
  };
}

/** Reads the answer fully: status, headers, raw text and JSON when it parses. */
async function answerOf(response) {
  const text = await response.text();
  let json;
  try { json = JSON.parse(text); } catch { json = undefined; }
  return { status: response.status, headers: response.headers, text, json };
}

async function readFile(store, filePath, extraHeaders = {}) {
  return answerOf(await fetch(store.contentsUrl(filePath), { headers: authHeaders(store, extraHeaders) }));
}

/** Writes bytes (Buffer or text) as the page does: message, content, and sha only when given. */
async function writeFile(store, filePath, bytes, { message = 'test write', sha } = {}) {
  const body = { message, content: Buffer.from(bytes).toString('base64') };
  if (sha) body.sha = sha;
  return putJson(store, filePath, body);
}

async function putJson(store, filePath, body) {
  return answerOf(await fetch(store.contentsUrl(filePath), {
    method: 'PUT',
    headers: authHeaders(store, { 'Content-Type': 'application/json' }),
    body: typeof body === 'string' ? body : JSON.stringify(body),
  }));
}

/** A create that must succeed; returns the new sha. */
async function createFile(store, filePath, bytes, message) {
  const answer = await writeFile(store, filePath, bytes, { message });
  if (answer.status !== 201) throw new Error(`create of ${filePath} gave ${answer.status}: ${answer.text}`);
  return answer.json.content.sha;
}

/**
 * Sends a request with the path exactly as given: fetch would normalise "..", "%2e" and
 * backslashes away before they reach the store.
 */
function rawRequest(store, method, rawPath, { headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const request = http.request({
      host: '127.0.0.1', port: store.port, method, path: rawPath, headers,
    }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        let json;
        try { json = JSON.parse(text); } catch { json = undefined; }
        resolve({ status: response.statusCode, headers: response.headers, text, json });
      });
    });
    request.on('error', reject);
    if (body !== undefined) request.write(body);
    request.end();
  });
}

/** A mail the store accepts, as the mail SDK sends it. */
function mailBody(store) {
  return JSON.stringify({
    user_id: store.emailPublicKey, service_id: store.emailService, template_id: store.emailTemplate,
    template_params: { user_email: 'x@example.test', code: '123456' },
  });
}

/** Calls a test hook (`/__test/NAME`) with the token, and a JSON body when given. */
async function testHook(store, method, name, body) {
  return answerOf(await fetch(`${store.baseUrl}/__test/${name}`, {
    method,
    headers: authHeaders(store, { 'Content-Type': 'application/json' }),
    body: body === undefined ? undefined : JSON.stringify(body),
  }));
}

/** Decodes the API's Base64 text (line feeds allowed anywhere) to bytes. */
function decodeContent(content) {
  return Buffer.from(content.replace(/\n/g, ''), 'base64');
}

function git(repoDir, ...args) {
  return execFileSync('git', ['-C', repoDir, ...args], { encoding: 'utf8', stdio: 'pipe' });
}

function gitHashObject(bytes) {
  return execFileSync('git', ['hash-object', '--stdin'], { input: bytes, encoding: 'utf8' }).trim();
}

function commitCount(repoDir) {
  try {
    return Number(git(repoDir, 'rev-list', '--count', 'refs/heads/main').trim());
  } catch {
    return 0; // no commit on main yet
  }
}

/** The bytes of a path as committed on main. */
function committedBytes(repoDir, filePath) {
  return execFileSync('git', ['-C', repoDir, 'show', `refs/heads/main:${filePath}`], { stdio: 'pipe' });
}

module.exports = {
  PAGE_ORIGIN, authHeaders, answerOf, readFile, writeFile, putJson, createFile, rawRequest,
  testHook, mailBody, decodeContent, git, gitHashObject, commitCount, committedBytes,
};
