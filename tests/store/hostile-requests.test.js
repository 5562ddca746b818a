'use strict';
// Hostile requests against the running store: each gets a clear status, no more of it is
// read than needed, and the store stays up with its peak memory far below what the
// requests carry.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const net = require('node:net');
const { startStore } = require('./lib/store-process');
const { createFile, readFile, commitCount } = require('./lib/client');
const {
  MB, headOf, sendAndWait, peakMemory, peakAnonymousMemoryDuring,
} = require('./lib/hostile');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const nested = (depth) => '['.repeat(depth) + ']'.repeat(depth);

test('hostile requests get clear statuses before their bodies are read, and the store stays small', async () => {
  const store = await startStore({ testHooks: true });
  try {
    await createFile(store, 'kept.json', '{"kept":true}');
    await createFile(store, 'uploads/clip.mp3', crypto.randomBytes(100 * 1024));
    const api = (filePath, owner = store.owner) => `/repos/${owner}/${store.name}/contents/${filePath}`;
    const auth = { Authorization: `Bearer ${store.token}` };
    const mail = '/api/v1.0/email/send';
    const deepWrite = `{"message":${nested(100000)},"content":"e30="}`;
    const objectWrite = '{"message":{"secret":"[[echo]]"},"content":"e30="}';
    // Declared bodies are sent in part only (see sendAndWait): an answer proves that the store
    // did not wait for the rest. Chunked bodies go on past the route's limit.
    const part = 256 * 1024;
    const cases = [
      { name: 'write of 100 MB without the token', method: 'PUT', path: api('big.bin'),
        headers: { 'Content-Length': 100 * MB }, fillerBytes: part, status: 401 },
      { name: 'write of 100 MB to another owner', method: 'PUT', path: api('big.bin', 'intruder'),
        headers: { ...auth, 'Content-Length': 100 * MB }, fillerBytes: part, status: 404 },
      { name: 'write of 200 MB', method: 'PUT', path: api('big.bin'),
        headers: { ...auth, 'Content-Length': 200 * MB }, fillerBytes: part, status: 413 },
      { name: 'write of 100 MB to a name git refuses', method: 'PUT', path: api('x/.git./config'),
        headers: { ...auth, 'Content-Length': 100 * MB }, fillerBytes: part, status: 422 },
      { name: 'write whose message nests 100,000 deep', method: 'PUT', path: api('deep.json'),
        headers: { ...auth, 'Content-Length': deepWrite.length }, body: deepWrite, status: 422 },
      { name: 'write whose message is an object', method: 'PUT', path: api('obj.json'),
        headers: { ...auth, 'Content-Length': objectWrite.length }, body: objectWrite, status: 422 },
      { name: 'chunked mail past its limit', method: 'POST', path: mail,
        headers: { 'Transfer-Encoding': 'chunked', 'Content-Type': 'application/json' },
        fillerBytes: 512 * 1024, chunked: true, status: 413 },
      { name: 'mail of 1 MB', method: 'POST', path: mail,
        headers: { 'Content-Length': MB }, fillerBytes: part, status: 413 },
      { name: 'mail nested 30,000 deep', method: 'POST', path: mail,
        headers: { 'Content-Length': 60000 }, body: nested(30000), status: 400 },
      { name: 'chunked fault for the test hooks past its limit', method: 'POST', path: '/__test/faults',
        headers: { ...auth, 'Transfer-Encoding': 'chunked' }, fillerBytes: 512 * 1024, chunked: true, status: 413 },
      { name: 'test hook without the token', method: 'POST', path: '/__test/reset',
        headers: { 'Content-Length': 100 * MB }, fillerBytes: part, status: 401 },
      { name: 'read carrying a 100 MB body', method: 'GET', path: api('kept.json'),
        headers: { ...auth, 'Content-Length': 100 * MB }, fillerBytes: part, status: 400 },
      { name: 'preflight carrying a chunked body', method: 'OPTIONS', path: api('kept.json'),
        headers: { 'Transfer-Encoding': 'chunked' }, fillerBytes: part, chunked: true, status: 400 },
      { name: 'post of 100 MB to an unknown address', method: 'POST', path: '/nowhere',
        headers: { 'Content-Length': 100 * MB }, fillerBytes: part, status: 404 },
      { name: 'patch of 100 MB to an API address', method: 'PATCH', path: api('kept.json'),
        headers: { 'Content-Length': 100 * MB }, fillerBytes: part, status: 401 },
      { name: 'a header line that does not end', method: 'GET', path: '/help', unendedHeader: 'X-Long: ',
        fillerBytes: 512 * 1024, status: 400 },
      { name: '2,000 ranges of a raw file', method: 'GET',
        path: `/raw/${store.owner}/${store.name}/main/uploads/clip.mp3`,
        headers: { Range: `bytes=${Array.from({ length: 2000 }, () => '0-1').join(',')}` }, status: 416 },
    ];
    const commits = commitCount(store.repoDir);
    for (const c of cases) {
      let head = headOf(store, c.method, c.path, c.headers);
      if (c.unendedHeader) head = head.slice(0, -2) + c.unendedHeader; // the filler continues the line
      const answer = await sendAndWait(store, head, c);
      assert.equal(answer.status, c.status, `${c.name}: ${answer.text.slice(0, 300)}`);
      assert.ok(!answer.text.includes('[[') && !answer.text.includes('secret'), `${c.name}: the value is not echoed`);
      assert.equal(store.child.exitCode, null, `${c.name}: the store is still up`);
    }
    assert.equal(commitCount(store.repoDir), commits, 'nothing was written');
    assert.equal((await readFile(store, 'kept.json')).status, 200, 'the store still answers');
    const peak = peakMemory(store.child.pid);
    assert.ok(peak < 48 * MB, `peak memory ${(peak / MB).toFixed(1)} MB`);
  } finally {
    await store.stop();
  }
});

test('clients that trickle their headers are cut at the header deadline and hold no one back', async () => {
  const store = await startStore({ extraArgs: ['--threads', '2'] });
  const slow = [];
  try {
    await createFile(store, 'a.json', '{}');
    for (let i = 0; i < 10; i++) {
      const socket = net.connect(store.port, '127.0.0.1');
      socket.on('error', () => {});
      socket.resume(); // reads the refusal, so the end of the connection is seen
      socket.write(`GET /help HTTP/1.1\r\nHost: 127.0.0.1:${store.port}\r\n`);
      const timer = setInterval(() => socket.write(`X-Slow-${i}: still coming\r\n`), 2000);
      socket.on('close', () => clearInterval(timer));
      slow.push({ socket, timer });
    }
    await sleep(300);
    const started = Date.now();
    const head = headOf(store, 'GET', new URL(store.contentsUrl('a.json')).pathname,
      { Authorization: `Bearer ${store.token}` });
    const answer = await sendAndWait(store, head, { timeoutMs: 20000 });
    const waited = Date.now() - started;
    assert.equal(answer.status, 200, answer.text);
    // The header deadline is 5 s; the two workers may first sit out an idle connection's 3 s.
    assert.ok(waited < 8500, `a normal read waited ${waited} ms behind ten slow clients`);
    await sleep(200);
    assert.ok(slow.every(({ socket }) => socket.destroyed || socket.readableEnded), 'every slow client was cut');
  } finally {
    for (const { socket, timer } of slow) {
      clearInterval(timer);
      socket.destroy();
    }
    await store.stop();
  }
});

// The object file is mapped into memory and inflated piece by piece; only the pieces are the
// store's own memory.
test('raw files are streamed from the blob: concurrent downloads of a large file take little memory', async () => {
  const first = await startStore();
  const bytes = crypto.randomBytes(24 * MB);
  await createFile(first, 'uploads/big.bin', bytes);
  await first.stop();
  // A fresh process, so the write's own peak does not hide the downloads'.
  const store = await startStore({ repoDir: first.repoDir, settings: { token: first.token } });
  try {
    const before = peakAnonymousMemoryDuring(store.child.pid, async () => {});
    let downloads;
    const peak = await peakAnonymousMemoryDuring(store.child.pid, async () => {
      downloads = await Promise.all(Array.from({ length: 4 }, async () => {
        const response = await fetch(store.rawUrl('uploads/big.bin'));
        return Buffer.from(await response.arrayBuffer());
      }));
    });
    downloads.forEach((download, i) => assert.ok(download.equals(bytes), `download ${i} is the file`));
    const grown = peak - await before;
    assert.ok(grown < 8 * MB, `four downloads of 24 MB took ${(grown / MB).toFixed(1)} MB more`);
    const ranged = await fetch(store.rawUrl('uploads/big.bin'), { headers: { Range: `bytes=${20 * MB}-${20 * MB + 9}` } });
    assert.equal(ranged.status, 206);
    assert.ok(Buffer.from(await ranged.arrayBuffer()).equals(bytes.subarray(20 * MB, 20 * MB + 10)));
  } finally {
    await store.stop();
    fs.rmSync(first.repoDir, { recursive: true, force: true });
  }
});
