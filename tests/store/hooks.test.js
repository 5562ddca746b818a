'use strict';
// The test hooks: off by default, and when on, injected failures and delays, the request
// log and reset.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startStore } = require('./lib/store-process');
const {
  PAGE_ORIGIN, readFile, writeFile, createFile, commitCount, testHook: hook,
} = require('./lib/client');

let store;

before(async () => {
  store = await startStore({ testHooks: true });
});
after(async () => {
  await store?.stop();
});

async function apiLog() {
  const answer = await hook(store, 'GET', 'requests');
  assert.equal(answer.status, 200, answer.text);
  return answer.json.filter((entry) => !entry.path.startsWith('/__test'));
}

function pathOf(filePath) {
  return new URL(store.contentsUrl(filePath)).pathname;
}

test('without the flag the hook addresses are 404 and change nothing', async () => {
  const plain = await startStore();
  try {
    await createFile(plain, 'a.json', '{}');
    const calls = [
      ['POST', 'faults', { method: 'GET', path: pathOf('a.json'), status: 500, count: 5 }],
      ['GET', 'requests'], ['GET', 'outbox'], ['POST', 'reset', {}],
    ];
    for (const [method, name, body] of calls) {
      const answer = await hook(plain, method, name, body);
      assert.equal(answer.status, 404, `${method} /__test/${name}`);
    }
    assert.equal((await readFile(plain, 'a.json')).status, 200, 'no fault was installed');
  } finally {
    await plain.stop();
  }
});

test('an injected status answers the next matching requests only', async () => {
  await hook(store, 'POST', 'reset', {});
  const sha = await createFile(store, 'kwverify.json', '{}');
  await createFile(store, 'other.json', '{}');
  const installed = await hook(store, 'POST', 'faults',
    { method: 'GET', path: pathOf('kwverify.json'), status: 503, count: 2 });
  assert.ok(installed.status >= 200 && installed.status < 300, installed.text);

  assert.equal((await readFile(store, 'other.json')).status, 200, 'another path is untouched');
  for (let i = 0; i < 2; i++) {
    const failed = await readFile(store, 'kwverify.json', { Origin: PAGE_ORIGIN });
    assert.equal(failed.status, 503);
    assert.deepEqual(failed.json, { message: 'Injected failure' });
    assert.equal(failed.headers.get('access-control-allow-origin'), PAGE_ORIGIN, 'the page sees the status');
  }
  assert.equal((await readFile(store, 'kwverify.json')).status, 200, 'the third read is served');

  await hook(store, 'POST', 'faults', { method: 'PUT', path: pathOf('kwverify.json'), status: 500, count: 1 });
  const commits = commitCount(store.repoDir);
  assert.equal((await readFile(store, 'kwverify.json')).status, 200, 'a GET does not match a PUT fault');
  const refused = await writeFile(store, 'kwverify.json', '{"a":1}', { sha });
  assert.equal(refused.status, 500);
  assert.equal(commitCount(store.repoDir), commits, 'an injected write failure commits nothing');
  assert.equal((await writeFile(store, 'kwverify.json', '{"a":1}', { sha })).status, 200);
});

test('an injected answer carries the given message, which must be a text', async () => {
  const sha = await createFile(store, 'told.json', '{}');
  const message = 'Invalid request.\n\n"sha" wasn\'t supplied.';
  await hook(store, 'POST', 'faults', { method: 'PUT', path: pathOf('told.json'), status: 422, message });
  const refused = await writeFile(store, 'told.json', '{"a":1}', { sha });
  assert.equal(refused.status, 422);
  assert.deepEqual(refused.json, { message });
  const malformed = await hook(store, 'POST', 'faults', { method: 'PUT', path: pathOf('told.json'), status: 422, message: 7 });
  assert.equal(malformed.status, 400);
  assert.deepEqual(malformed.json, { message: '"message" must be a text' });
  assert.equal((await writeFile(store, 'told.json', '{"a":1}', { sha })).status, 200, 'no fault was queued');
});

test('an injected delay holds the answer and then serves it', async () => {
  await createFile(store, 'slow.json', '{"slow":true}');
  await hook(store, 'POST', 'faults', { method: 'GET', path: pathOf('slow.json'), status: 0, count: 1, delayMs: 600 });
  const finished = [];
  const started = Date.now();
  const slow = readFile(store, 'slow.json').then((answer) => { finished.push('delayed'); return answer; });
  await new Promise((resolve) => setTimeout(resolve, 150));
  const fast = readFile(store, 'slow.json').then((answer) => { finished.push('next'); return answer; });
  const [slowAnswer, fastAnswer] = await Promise.all([slow, fast]);
  assert.equal(slowAnswer.status, 200);
  assert.equal(fastAnswer.status, 200);
  assert.ok(Date.now() - started >= 580, `waited ${Date.now() - started} ms`);
  assert.deepEqual(finished, ['next', 'delayed'], 'only the counted request waits');
});

test('the request log lists method, path, status and 304s; reset clears log and faults', async () => {
  const sha = await createFile(store, 'log.json', '[]');
  await hook(store, 'POST', 'faults', { method: 'GET', path: pathOf('log.json'), status: 502, count: 5 });
  assert.equal((await hook(store, 'POST', 'reset', {})).status < 300, true);
  assert.deepEqual(await apiLog(), [], 'reset empties the log');

  const etag = (await readFile(store, 'log.json')).headers.get('etag');
  await readFile(store, 'log.json', { 'If-None-Match': etag });
  await readFile(store, 'missing.json');
  await writeFile(store, 'log.json', '[1]', { sha });
  await writeFile(store, 'log.json', '[2]', { sha });

  const expected = [
    { method: 'GET', path: pathOf('log.json'), status: 200, notModified: false },
    { method: 'GET', path: pathOf('log.json'), status: 304, notModified: true },
    { method: 'GET', path: pathOf('missing.json'), status: 404, notModified: false },
    { method: 'PUT', path: pathOf('log.json'), status: 200, notModified: false },
    { method: 'PUT', path: pathOf('log.json'), status: 409, notModified: false },
  ];
  const log = (await apiLog()).map(({ method, path, status, notModified }) => ({ method, path, status, notModified }));
  assert.deepEqual(log, expected);
});

test('an injected status carries the headers the fault names', async () => {
  await createFile(store, 'limited.json', '{}');
  const headers = { 'retry-after': '7', 'x-ratelimit-remaining': '0', 'X-Custom': 'a b' };
  const installed = await hook(store, 'POST', 'faults',
    { method: 'GET', path: pathOf('limited.json'), status: 403, headers });
  assert.equal(installed.status, 204, installed.text);
  const failed = await readFile(store, 'limited.json');
  assert.equal(failed.status, 403);
  for (const [name, value] of Object.entries(headers)) assert.equal(failed.headers.get(name), value, name);
  assert.equal((await readFile(store, 'limited.json')).headers.get('retry-after'), null, 'only the injected answer');

  for (const bad of [[], { 'retry-after': 7 }, { 'bad name': 'x' }, { 'x-a': 'line\r\nbreak' }, { '': 'x' }]) {
    const refused = await hook(store, 'POST', 'faults', { method: 'GET', path: pathOf('limited.json'), status: 403, headers: bad });
    assert.equal(refused.status, 400, JSON.stringify(bad));
  }
  assert.equal((await readFile(store, 'limited.json')).status, 200, 'no malformed fault was queued');
});
