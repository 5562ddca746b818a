'use strict';
// What a browser page needs beyond the bodies: CORS on every answer, preflight, and raw
// files served by address with a content type from the name.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { startStore } = require('./lib/store-process');
const { answerOf, authHeaders, readFile, writeFile, createFile } = require('./lib/client');

const PAGE_ORIGIN = 'http://127.0.0.1:48080';
let store;

before(async () => {
  store = await startStore({ inlineLimit: 1024 });
});
after(async () => {
  await store?.stop();
});

function headerList(answer, name) {
  return (answer.headers.get(name) || '').split(',').map((v) => v.trim().toLowerCase()).filter(Boolean);
}

test('every API answer allows any origin and exposes the ETag', async () => {
  const sha = await createFile(store, 'cors.json', '{}');
  const origin = { Origin: PAGE_ORIGIN };
  const etag = (await readFile(store, 'cors.json')).headers.get('etag');
  const cases = [
    ['read 200', () => readFile(store, 'cors.json', origin), 200],
    ['read 304', () => readFile(store, 'cors.json', { ...origin, 'If-None-Match': etag }), 304],
    ['read 404', () => readFile(store, 'absent.json', origin), 404],
    ['read 401', async () => answerOf(await fetch(store.contentsUrl('cors.json'), { headers: origin })), 401],
    ['write 201', () => writeFile(store, 'cors-new.json', '{}'), 201],
    ['write 409', () => writeFile(store, 'cors.json', '{"x":1}', { sha: 'f'.repeat(40) }), 409],
    ['write 200', () => writeFile(store, 'cors.json', '{"x":2}', { sha }), 200],
  ];
  for (const [name, send, status] of cases) {
    const answer = await send();
    assert.equal(answer.status, status, `${name}: ${answer.text}`);
    assert.equal(answer.headers.get('access-control-allow-origin'), '*', name);
    assert.ok(headerList(answer, 'access-control-expose-headers').includes('etag'), `${name}: ETag exposed`);
  }
});

test('preflight is answered without a token, for every method and header the page sends', async () => {
  const addresses = [store.contentsUrl('cors.json'), store.contentsUrl('uploads/a__b.png'),
    store.blobUrl('0'.repeat(40))];
  for (const url of addresses) {
    for (const method of ['GET', 'PUT']) {
      const answer = await answerOf(await fetch(url, {
        method: 'OPTIONS',
        headers: {
          Origin: PAGE_ORIGIN,
          'Access-Control-Request-Method': method,
          'Access-Control-Request-Headers': 'accept,authorization,content-type,if-none-match',
        },
      }));
      const label = `OPTIONS ${method} ${url}`;
      assert.ok(answer.status === 200 || answer.status === 204, `${label}: ${answer.status}`);
      assert.equal(answer.headers.get('access-control-allow-origin'), '*', label);
      const methods = headerList(answer, 'access-control-allow-methods');
      assert.ok(methods.includes('get') && methods.includes('put'), `${label}: methods ${methods}`);
      const headers = headerList(answer, 'access-control-allow-headers');
      for (const h of ['authorization', 'content-type', 'if-none-match']) {
        assert.ok(headers.includes(h), `${label}: allows ${h} (${headers})`);
      }
      const maxAge = Number(answer.headers.get('access-control-max-age'));
      assert.ok(maxAge >= 3600, `${label}: long Access-Control-Max-Age, got ${maxAge}`);
    }
  }
});

test('raw files come back as stored, with a content type from the file name and no token', async () => {
  const cases = [
    ['gifs/x1__dance.gif', 'image/gif'],
    ['uploads/x2__photo.png', 'image/png'],
    ['uploads/x3__zdjecie.jpg', 'image/jpeg'],
    ['uploads/x4__notes.txt', 'text/plain'],
    ['gifs/gifs.json', 'application/json'],
    ['uploads/x5__archive.unknownext', 'application/octet-stream'],
    ['uploads/x6__big.png', 'image/png', 4096], // over the inline limit: raw still serves it
  ];
  for (const [filePath, type, size = 300] of cases) {
    const bytes = crypto.randomBytes(size);
    const write = await writeFile(store, filePath, bytes, { message: `Plotnix – upload file ${filePath}` });
    assert.equal(write.status, 201, `${filePath}: ${write.text}`);
    const download = write.json.content.download_url;
    assert.equal(download, store.rawUrl(filePath), 'download_url is the raw address');
    for (const url of [download, store.rawUrl(filePath)]) {
      const response = await fetch(url);
      assert.equal(response.status, 200, `${url}`);
      assert.equal((response.headers.get('content-type') || '').split(';')[0].trim(), type, url);
      assert.deepEqual(Buffer.from(await response.arrayBuffer()), bytes, url);
    }
  }
});

test('raw addresses of absent files, other repositories and other branches are 404', async () => {
  await createFile(store, 'present.txt', 'here');
  const raw = store.rawUrl('present.txt');
  const urls = [
    store.rawUrl('absent.txt'),
    raw.replace(`/raw/${store.owner}/`, '/raw/someone/'),
    raw.replace(`/${store.name}/main/`, '/other/main/'),
    raw.replace('/main/', '/develop/'),
  ];
  for (const url of urls) {
    const response = await fetch(url);
    assert.equal(response.status, 404, url);
    assert.ok(!(await response.text()).includes('here'), url);
  }
});
