'use strict';
// What a browser page needs beyond the bodies, and what pages of other sites must not get:
// CORS for the allowed origins only, preflight, the Host check, and raw files served by
// address with a content type from the name, for attachments and GIF images only.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const { startStore } = require('./lib/store-process');
const {
  PAGE_ORIGIN, answerOf, authHeaders, readFile, writeFile, createFile, rawRequest, commitCount, mailBody,
} = require('./lib/client');

let store;

before(async () => {
  store = await startStore({ inlineLimit: 1024, testHooks: true });
});
after(async () => {
  await store?.stop();
});

function headerList(answer, name) {
  return (answer.headers.get(name) || '').split(',').map((v) => v.trim().toLowerCase()).filter(Boolean);
}

test('answers name an allowed origin, expose the ETag and the budget headers and vary by Origin', async () => {
  await createFile(store, 'cors.json', '{}');
  await createFile(store, 'uploads/cors.png', 'png');
  const origin = { Origin: PAGE_ORIGIN };
  const etag = (await readFile(store, 'cors.json')).headers.get('etag');
  const cases = [
    ['read 200', () => readFile(store, 'cors.json', origin), 200],
    ['read 304', () => readFile(store, 'cors.json', { ...origin, 'If-None-Match': etag }), 304],
    ['read 404', () => readFile(store, 'absent.json', origin), 404],
    ['read 401', async () => answerOf(await fetch(store.contentsUrl('cors.json'), { headers: origin })), 401],
    ['write 201', async () => answerOf(await fetch(store.contentsUrl('cors-new.json'), {
      method: 'PUT', headers: authHeaders(store, origin), body: JSON.stringify({ message: 'm', content: 'e30=' }),
    })), 201],
    ['write 409', async () => answerOf(await fetch(store.contentsUrl('cors.json'), {
      method: 'PUT', headers: authHeaders(store, origin),
      body: JSON.stringify({ message: 'm', content: 'e30=', sha: 'f'.repeat(40) }),
    })), 409],
    ['raw 200', async () => answerOf(await fetch(store.rawUrl('uploads/cors.png'), { headers: origin })), 200],
    ['raw 404', async () => answerOf(await fetch(store.rawUrl('cors.json'), { headers: origin })), 404],
    ['localhost page', async () => answerOf(await fetch(store.rawUrl('uploads/cors.png'), {
      headers: { Origin: 'http://localhost:9' },
    })), 200, 'http://localhost:9'],
  ];
  for (const [name, send, status, allowed = PAGE_ORIGIN] of cases) {
    const answer = await send();
    assert.equal(answer.status, status, `${name}: ${answer.text}`);
    assert.equal(answer.headers.get('access-control-allow-origin'), allowed, name);
    const exposed = headerList(answer, 'access-control-expose-headers');
    for (const header of ['etag', 'retry-after', 'x-ratelimit-limit', 'x-ratelimit-remaining', 'x-ratelimit-used',
      'x-ratelimit-reset', 'x-ratelimit-resource']) {
      assert.ok(exposed.includes(header), `${name}: ${header} exposed`);
    }
    assert.ok(headerList(answer, 'vary').includes('origin'), `${name}: Vary names Origin`);
  }
  const plain = await readFile(store, 'cors.json');
  assert.equal(plain.headers.get('access-control-allow-origin'), null, 'no Origin, no CORS headers');
  assert.ok(headerList(plain, 'vary').includes('origin'));
});

test('preflight is answered without a token, for every method and header the page sends', async () => {
  const addresses = [store.contentsUrl('cors.json'), store.contentsUrl('uploads/a__b.png'),
    store.blobUrl('0'.repeat(40)), `${store.baseUrl}/api/v1.0/email/send`];
  for (const url of addresses) {
    for (const method of ['GET', 'PUT', 'POST']) {
      const answer = await answerOf(await fetch(url, {
        method: 'OPTIONS',
        headers: {
          Origin: PAGE_ORIGIN,
          'Access-Control-Request-Method': method,
          'Access-Control-Request-Headers': 'accept,authorization,content-type,if-none-match',
          'Access-Control-Request-Private-Network': 'true',
        },
      }));
      const label = `OPTIONS ${method} ${url}`;
      assert.ok(answer.status === 200 || answer.status === 204, `${label}: ${answer.status}`);
      assert.equal(answer.headers.get('access-control-allow-origin'), PAGE_ORIGIN, label);
      assert.equal(answer.headers.get('access-control-allow-private-network'), 'true', label);
      const methods = headerList(answer, 'access-control-allow-methods');
      assert.ok(methods.includes(method.toLowerCase()), `${label}: methods ${methods}`);
      const headers = headerList(answer, 'access-control-allow-headers');
      for (const h of ['authorization', 'content-type', 'if-match', 'if-none-match', 'if-modified-since',
        'if-unmodified-since']) {
        assert.ok(headers.includes(h), `${label}: allows ${h} (${headers})`);
      }
      const maxAge = Number(answer.headers.get('access-control-max-age'));
      assert.ok(maxAge >= 3600, `${label}: long Access-Control-Max-Age, got ${maxAge}`);
    }
  }
});

test('pages of other origins are refused before anything is read or written', async () => {
  const sha = await createFile(store, 'guarded.json', '{"kept":true}');
  await createFile(store, 'uploads/guarded.png', 'kept');
  const outbox = `${store.repoDir}.outbox.jsonl`;
  const outboxSize = () => (fs.existsSync(outbox) ? fs.statSync(outbox).size : 0);
  const origins = ['http://evil.test', 'null', 'http://127.0.0.1.evil.test:48080',
    'https://127.0.0.1:48080', 'http://127.0.0.2:48080', 'http://localhost.evil.test'];
  const requests = [
    ['read with the token', (o) => fetch(store.contentsUrl('guarded.json'), { headers: authHeaders(store, o) })],
    ['write with the token', (o) => fetch(store.contentsUrl('guarded.json'), {
      method: 'PUT', headers: authHeaders(store, o),
      body: JSON.stringify({ message: 'overwrite', content: 'W10=', sha }),
    })],
    // A form post or a no-cors fetch sends no preflight: it must be refused all the same.
    ['mail as a simple request', (o) => fetch(`${store.baseUrl}/api/v1.0/email/send`, {
      method: 'POST', headers: { 'Content-Type': 'text/plain', ...o }, body: mailBody(store),
    })],
    ['preflight', (o) => fetch(store.contentsUrl('guarded.json'), {
      method: 'OPTIONS',
      headers: { 'Access-Control-Request-Method': 'PUT', 'Access-Control-Request-Private-Network': 'true', ...o },
    })],
    ['raw file', (o) => fetch(store.rawUrl('uploads/guarded.png'), { headers: o })],
    ['test hook', (o) => fetch(`${store.baseUrl}/__test/reset`, { method: 'POST', headers: authHeaders(store, o) })],
  ];
  const commits = commitCount(store.repoDir);
  const mails = outboxSize();
  for (const origin of origins) {
    for (const [name, send] of requests) {
      const answer = await answerOf(await send({ Origin: origin }));
      const label = `${name} from ${origin}`;
      assert.equal(answer.status, 403, `${label}: ${answer.text}`);
      assert.equal(answer.headers.get('access-control-allow-origin'), null, label);
      assert.equal(answer.headers.get('access-control-allow-private-network'), null, label);
      assert.ok(!answer.text.includes('kept'), `${label}: nothing read`);
    }
  }
  assert.equal(commitCount(store.repoDir), commits, 'nothing written');
  assert.equal(outboxSize(), mails, 'no mail stored');
  assert.equal((await readFile(store, 'guarded.json')).json.sha, sha);
});

test('--allow-origin adds origins; --public-url adds its host; either lets other sites load raw files', async () => {
  const shared = await startStore({
    extraArgs: ['--allow-origin', 'https://chat.example', '--public-url', 'https://store.example:8443'],
  });
  try {
    await createFile(shared, 'uploads/a.txt', 'a');
    const allowed = await readFile(shared, 'uploads/a.txt', { Origin: 'https://chat.example' });
    assert.equal(allowed.status, 200);
    assert.equal(allowed.headers.get('access-control-allow-origin'), 'https://chat.example');
    assert.equal((await readFile(shared, 'uploads/a.txt', { Origin: 'https://chat.example.evil' })).status, 403);
    const path = `/raw/${shared.owner}/${shared.name}/main/uploads/a.txt`;
    const viaPublicHost = await rawRequest(shared, 'GET', path,
      { headers: { Host: 'store.example:8443', 'Sec-Fetch-Site': 'cross-site' } });
    assert.equal(viaPublicHost.status, 200);
    assert.equal(viaPublicHost.text, 'a');
  } finally {
    await shared.stop();
  }
});

test('requests naming another host are refused, as a rebound name would', async () => {
  await createFile(store, 'host.json', '{"kept":true}');
  await createFile(store, 'uploads/host.json', '{"kept":true}');
  const paths = [new URL(store.contentsUrl('host.json')).pathname, new URL(store.rawUrl('uploads/host.json')).pathname];
  const hosts = [`evil.test:${store.port}`, `127.0.0.1:${store.port + 1}`, '127.0.0.1', `localhost.evil.test:${store.port}`,
    `store.example:8443`];
  for (const requestPath of paths) {
    for (const host of hosts) {
      const answer = await rawRequest(store, 'GET', requestPath, { headers: { ...authHeaders(store), Host: host } });
      assert.equal(answer.status, 403, `${requestPath} for Host ${host}`);
      assert.ok(!answer.text.includes('kept') && !answer.text.includes('eyJr'), `${host}: nothing read`);
    }
    for (const host of [`127.0.0.1:${store.port}`, `localhost:${store.port}`, `LOCALHOST:${store.port}`]) {
      const answer = await rawRequest(store, 'GET', requestPath, { headers: { ...authHeaders(store), Host: host } });
      assert.equal(answer.status, 200, `${requestPath} for Host ${host}`);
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
    ['uploads/x7__empty.png', 'image/png', 0],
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

test('raw files are refused to pages of other sites, as the browser marks their requests', async () => {
  await createFile(store, 'uploads/mine.png', 'own bytes');
  const cases = [['cross-site', 403], ['CROSS-SITE', 403], ['same-site', 200], ['same-origin', 200],
    ['none', 200], [undefined, 200]];
  for (const [site, status] of cases) {
    const headers = site === undefined ? {} : { 'Sec-Fetch-Site': site };
    const response = await fetch(store.rawUrl('uploads/mine.png'), { headers });
    const text = await response.text();
    assert.equal(response.status, status, `Sec-Fetch-Site ${site}`);
    assert.equal(text.includes('own bytes'), status === 200, `Sec-Fetch-Site ${site}`);
  }
});

test('one byte range is answered 206 with its Content-Range; several are refused with 416', async () => {
  const bytes = crypto.randomBytes(100 * 1024);
  await createFile(store, 'uploads/ranged.mp3', bytes);
  const url = store.rawUrl('uploads/ranged.mp3');
  const size = bytes.length;
  const cases = [
    ['bytes=0-9', 206, `bytes 0-9/${size}`, bytes.subarray(0, 10)],
    ['bytes=100000-', 206, `bytes 100000-${size - 1}/${size}`, bytes.subarray(100000)],
    ['bytes=-5', 206, `bytes ${size - 5}-${size - 1}/${size}`, bytes.subarray(size - 5)],
    ['bytes=0-', 206, `bytes 0-${size - 1}/${size}`, bytes],
    ['bytes=0-1,5-6', 416, `bytes */${size}`],
    [`bytes=${Array.from({ length: 2000 }, () => '0-1').join(',')}`, 416],
    [`bytes=${size + 10}-`, 416],
  ];
  for (const [range, status, contentRange, body] of cases) {
    const response = await fetch(url, { headers: { Range: range } });
    const label = range.slice(0, 30);
    assert.equal(response.status, status, label);
    if (contentRange) assert.equal(response.headers.get('content-range'), contentRange, label);
    const got = Buffer.from(await response.arrayBuffer());
    if (body) assert.deepEqual(got, body, label);
    else assert.ok(got.length < 1024, `${label}: no file bytes in a refusal`);
  }
  // Ranges mean nothing on API answers: they come whole.
  const whole = await readFile(store, 'cors.json', { Range: 'bytes=0-1' });
  assert.equal(whole.status, 200);
  assert.ok(whole.json.sha);
});

test('raw addresses of absent files, other repositories and other branches are 404', async () => {
  await createFile(store, 'uploads/present.txt', 'here');
  const raw = store.rawUrl('uploads/present.txt');
  const urls = [
    store.rawUrl('uploads/absent.txt'),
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

test('raw addresses serve uploads/ and gifs/ only: every other stored file is 404, token or not', async () => {
  const secret = 'SECRET-OF-ANOTHER-USER';
  for (const filePath of ['kwverify.json', 'Chating.json', 'Chating20.json', 'x',
    'uploadsx/a.png', 'gifsx/a.gif', 'notes/uploads/a.png', 'Uploads/a.png', 'GIFS/a.gif']) {
    await createFile(store, filePath, `{"text":"${secret}"}`);
  }
  const prefix = `/raw/${store.owner}/${store.name}/main/`;
  const refused = [
    'kwverify.json', 'KWVERIFY.JSON', 'Chating.json', 'Chating20.json', 'x',
    'uploadsx/a.png', 'gifsx/a.gif', 'notes/uploads/a.png', 'Uploads/a.png', 'GIFS/a.gif',
    'uploads', 'uploads/', 'gifs', 'uploads/../x', 'uploads/../kwverify.json', 'gifs/../Chating20.json',
    'uploads/%2e%2e/kwverify.json', 'uploads/%2E%2E/kwverify.json', 'uploads%2f..%2fkwverify.json',
    'uploads/..%2fkwverify.json', 'uploads/.%2e/kwverify.json', 'uploads/..\\kwverify.json',
    'uploads/..%5ckwverify.json', 'uploads//../kwverify.json', 'uploads/./../kwverify.json',
    '%75ploads/../kwverify.json', './uploads/../kwverify.json', '/uploads/../kwverify.json',
    'kwverify.json?uploads/a.png', 'kwverify.json#uploads/a.png', 'kwverify.json%00uploads/a.png',
    'uploads/%00/../kwverify.json',
  ];
  for (const escaping of refused) {
    for (const headers of [{}, authHeaders(store)]) {
      const answer = await rawRequest(store, 'GET', prefix + escaping, { headers });
      const label = `${escaping} ${headers.Authorization ? 'with' : 'without'} the token`;
      assert.equal(answer.status, 404, `${label}: ${answer.text.slice(0, 100)}`);
      assert.ok(!answer.text.includes(secret), `${label}: nothing read`);
    }
  }
  // The same stored bytes under the served folders come back.
  await createFile(store, 'uploads/deep/er/a.json', `{"text":"${secret}"}`);
  for (const served of ['uploads/deep/er/a.json', 'upl%6Fads/deep/er/a.json']) {
    const answer = await rawRequest(store, 'GET', prefix + served);
    assert.equal(answer.status, 200, served);
    assert.ok(answer.text.includes(secret), served);
  }
});
