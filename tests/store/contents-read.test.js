'use strict';
// Reads through the contents and blob endpoints, checked as a client of the hosted service
// would check them: fields, Base64 layout, inline limit, caching headers, auth and 404s.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { startStore } = require('./lib/store-process');
const {
  PAGE_ORIGIN, authHeaders, answerOf, readFile, writeFile, createFile, decodeContent, gitHashObject,
} = require('./lib/client');
const { assertMatchesOperation, assertMatchesSchema, CONTENTS, BLOBS } = require('./lib/openapi');

const INLINE_LIMIT = 2048;
let store;

before(async () => {
  store = await startStore({ inlineLimit: INLINE_LIMIT });
});
after(async () => {
  await store?.stop();
});

test('a stored file reads back with the fields the hosted service gives', async () => {
  const files = [
    ['kwverify.json', Buffer.from('{\n  "PLX-1": {\n    "nick": "Zażółć gęślą jaźń 😀"\n  }\n}')],
    ['uploads/abc__all-bytes.bin', Buffer.from(Array.from({ length: 256 }, (_, i) => i))],
    ['gifs/deep/er/still/gifs.json', Buffer.from('[]')],
    ['empty.txt', Buffer.alloc(0)],
  ];
  for (const [filePath, bytes] of files) {
    await createFile(store, filePath, bytes);
    const answer = await readFile(store, filePath);
    assert.equal(answer.status, 200, `${filePath}: ${answer.text}`);
    assertMatchesOperation('GET', CONTENTS, answer);
    const body = answer.json;
    assert.equal(body.type, 'file');
    assert.equal(body.encoding, 'base64');
    assert.equal(body.path, filePath);
    assert.equal(body.name, filePath.split('/').pop());
    assert.equal(body.size, bytes.length);
    assert.equal(body.sha, gitHashObject(bytes), `${filePath}: sha is the git blob id`);
    assert.deepEqual(decodeContent(body.content), bytes);

    // Raw addresses serve attachments and GIF images only; every other file answers 404 there.
    const download = await fetch(body.download_url);
    const rawServed = /^(uploads|gifs)\//.test(filePath);
    assert.equal(download.status, rawServed ? 200 : 404, `${filePath}: download_url ${body.download_url}`);
    if (rawServed) assert.deepEqual(Buffer.from(await download.arrayBuffer()), bytes);
  }
});

test('content is Base64 in lines of 60 characters, each ending in a line feed', async () => {
  // 45 bytes make exactly one full line; 90 exactly two; the others end in a short line.
  for (const size of [1, 44, 45, 46, 90, 100, 1000]) {
    const bytes = crypto.randomBytes(size);
    const filePath = `lines/size-${size}.bin`;
    await createFile(store, filePath, bytes);
    const { json } = await readFile(store, filePath);
    assert.ok(json.content.endsWith('\n'), `size ${size}: content ends with a line feed`);
    const lines = json.content.slice(0, -1).split('\n');
    lines.slice(0, -1).forEach((line, index) => {
      assert.equal(line.length, 60, `size ${size}: line ${index} is full`);
    });
    const last = lines[lines.length - 1];
    assert.ok(last.length > 0 && last.length <= 60, `size ${size}: last line has 1 to 60 characters`);
    assert.deepEqual(Buffer.from(lines.join(''), 'base64'), bytes);
  }
});

test('files over the inline limit come without content and are read through the blob endpoint', async () => {
  for (const size of [INLINE_LIMIT, INLINE_LIMIT + 1, 5 * INLINE_LIMIT]) {
    const bytes = crypto.randomBytes(size);
    const filePath = `big/file-${size}.bin`;
    const sha = await createFile(store, filePath, bytes);
    const answer = await readFile(store, filePath);
    assert.equal(answer.status, 200);
    assertMatchesOperation('GET', CONTENTS, answer);
    assert.equal(answer.json.size, size);
    assert.equal(answer.json.sha, sha);
    if (size <= INLINE_LIMIT) {
      assert.equal(answer.json.encoding, 'base64', `size ${size} is still inline`);
      assert.deepEqual(decodeContent(answer.json.content), bytes);
    } else {
      assert.equal(answer.json.encoding, 'none', `size ${size} is over the limit`);
      assert.equal(answer.json.content, '');
    }

    const blob = await answerOf(await fetch(store.blobUrl(sha), { headers: authHeaders(store) }));
    assert.equal(blob.status, 200, blob.text);
    assertMatchesOperation('GET', BLOBS, blob);
    assert.equal(blob.json.sha, sha);
    assert.equal(blob.json.size, size);
    assert.equal(blob.json.encoding, 'base64');
    assert.deepEqual(decodeContent(blob.json.content), bytes);
  }
});

test('the blob endpoint answers 404 for a sha it does not hold', async () => {
  const unknownSha = gitHashObject(Buffer.from('never stored ' + Date.now()));
  const answer = await answerOf(await fetch(store.blobUrl(unknownSha), { headers: authHeaders(store) }));
  assert.equal(answer.status, 404);
  assertMatchesOperation('GET', BLOBS, answer);

  const malformed = await answerOf(await fetch(store.blobUrl('not-a-sha'), { headers: authHeaders(store) }));
  assert.ok([404, 422].includes(malformed.status), `malformed sha gave ${malformed.status}`);
  assertMatchesOperation('GET', BLOBS, malformed);
});

test('a matching If-None-Match gets 304 with no body until the file changes', async () => {
  const filePath = 'Chating.json';
  const sha = await createFile(store, filePath, '[]');
  const first = await readFile(store, filePath);
  const etag = first.headers.get('etag');
  assert.ok(etag, 'a read carries an ETag');

  const unchanged = await readFile(store, filePath, { 'If-None-Match': etag });
  assert.equal(unchanged.status, 304);
  assert.equal(unchanged.text, '');
  assertMatchesOperation('GET', CONTENTS, unchanged);
  assert.equal(unchanged.headers.get('etag'), etag, 'a 304 repeats the ETag');

  const other = await readFile(store, filePath, { 'If-None-Match': '"some-other-etag"' });
  assert.equal(other.status, 200);

  await writeFile(store, filePath, '[{"text":"hi"}]', { sha });
  const changed = await readFile(store, filePath, { 'If-None-Match': etag });
  assert.equal(changed.status, 200, 'a changed file answers in full');
  assert.notEqual(changed.headers.get('etag'), etag);
  assert.equal(decodeContent(changed.json.content).toString(), '[{"text":"hi"}]');
});

test('reads carry the hosted service cache headers, also on 304', async () => {
  await createFile(store, 'cache.json', '{}');
  const full = await readFile(store, 'cache.json');
  const notModified = await readFile(store, 'cache.json', { 'If-None-Match': full.headers.get('etag') });
  for (const answer of [full, notModified]) {
    assert.equal(answer.headers.get('cache-control'), 'private, max-age=60, s-maxage=60');
    const vary = (answer.headers.get('vary') || '').split(',').map((v) => v.trim().toLowerCase());
    assert.ok(vary.includes('accept') && vary.includes('authorization'), `Vary: ${vary}`);
  }
});

test('requests without the token or for another repository are refused', async () => {
  await createFile(store, 'guarded.json', '{}');
  const url = store.contentsUrl('guarded.json');
  const otherOwner = url.replace(`/repos/${store.owner}/`, '/repos/someone-else/');
  const otherRepo = url.replace(`/${store.name}/contents/`, '/other-repo/contents/');
  const cases = [
    { name: 'no Authorization', url, headers: {}, status: 401, message: 'Bad credentials' },
    { name: 'wrong token', url, headers: { Authorization: 'Bearer wrong' }, status: 401, message: 'Bad credentials' },
    { name: 'token with an extra character', url, headers: { Authorization: `Bearer ${store.token}x` }, status: 401, message: 'Bad credentials' },
    { name: 'token cut short', url, headers: { Authorization: `Bearer ${store.token.slice(0, -1)}` }, status: 401, message: 'Bad credentials' },
    { name: 'token without scheme', url, headers: { Authorization: store.token }, status: 401, message: 'Bad credentials' },
    { name: 'another owner', url: otherOwner, headers: authHeaders(store), status: 404, message: 'Not Found' },
    { name: 'another repository', url: otherRepo, headers: authHeaders(store), status: 404, message: 'Not Found' },
    { name: 'absent file', url: store.contentsUrl('nope.json'), headers: authHeaders(store), status: 404, message: 'Not Found' },
    { name: 'absent nested file', url: store.contentsUrl('uploads/nope.png'), headers: authHeaders(store), status: 404, message: 'Not Found' },
    { name: 'blob without token', url: store.blobUrl(gitHashObject(Buffer.from('{}'))), headers: {}, status: 401, message: 'Bad credentials' },
  ];
  for (const c of cases) {
    const answer = await answerOf(await fetch(c.url, { headers: { ...c.headers, Origin: PAGE_ORIGIN } }));
    assert.equal(answer.status, c.status, `${c.name}: ${answer.text}`);
    assert.equal(answer.json?.message, c.message, c.name);
    assertMatchesSchema('basic-error', answer.json);
    assert.equal(answer.headers.get('access-control-allow-origin'), PAGE_ORIGIN, `${c.name}: the page can read the refusal`);
    assert.ok(!answer.text.includes('"content"'), `${c.name}: no file content leaks`);
  }
});
