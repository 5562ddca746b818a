'use strict';
// The hosted service's limits on the token, emulated with --hosted-limits and tiny budgets:
// each budget refused at its edge and accepted again after its window, the budget headers on
// every kind of answer, and what is never limited (test hooks, raw files, mails, preflights).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { startStore } = require('./lib/store-process');
const {
  PAGE_ORIGIN, answerOf, authHeaders, readFile, writeFile, createFile, testHook, commitCount, mailBody,
} = require('./lib/client');
const { assertMatchesOperation, assertMatchesSchema, CONTENTS } = require('./lib/openapi');

const BUDGET_HEADERS = ['x-ratelimit-limit', 'x-ratelimit-remaining', 'x-ratelimit-used',
  'x-ratelimit-reset', 'x-ratelimit-resource'];
const HOUR_MESSAGE = /^API rate limit exceeded for user ID 1\. /;
const SECONDARY_MESSAGE = /^You have exceeded a secondary rate limit\. Please wait a few minutes before you try again\. /;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function startLimited(args) {
  return startStore({ testHooks: true, extraArgs: args });
}

function budgetOf(answer, label) {
  for (const name of BUDGET_HEADERS) assert.ok(answer.headers.get(name), `${label}: ${name}`);
  assert.equal(answer.headers.get('x-ratelimit-resource'), 'core', label);
  const number = (name) => Number(answer.headers.get(`x-ratelimit-${name}`));
  return { limit: number('limit'), remaining: number('remaining'), used: number('used'), reset: number('reset') };
}

async function limitsOf(store) {
  const answer = await testHook(store, 'GET', 'limits');
  assert.equal(answer.status, 200, answer.text);
  return answer.json;
}

/** The request log's entries for one path: [status, limited]. */
async function loggedFor(store, filePath) {
  const { json } = await testHook(store, 'GET', 'requests');
  const pathname = new URL(store.contentsUrl(filePath)).pathname;
  return json.filter((entry) => entry.path === pathname).map((entry) => [entry.status, entry.limited]);
}

function assertSecondaryRefusal(answer, label) {
  assert.equal(answer.status, 403, `${label}: ${answer.text}`);
  assert.match(answer.json.message, SECONDARY_MESSAGE, label);
  assertMatchesSchema('basic-error', answer.json);
  const retryAfter = Number(answer.headers.get('retry-after'));
  assert.ok(Number.isInteger(retryAfter) && retryAfter >= 1, `${label}: retry-after ${answer.headers.get('retry-after')}`);
  return retryAfter;
}

test('the hourly budget counts every answer but a 304, is told on every answer and renews after its window', async () => {
  const store = await startLimited(['--limit-requests-per-hour', '7', '--limit-hour-seconds', '3']);
  try {
    const file = 'uploads/u__photo.png';
    const created = await writeFile(store, file, 'png');
    const sha = created.json.content.sha;
    const etag = (await readFile(store, file)).headers.get('etag');
    const conditional = { 'If-None-Match': etag };
    // [label, request, status, remaining afterwards]
    const steps = [
      ['read 304', () => readFile(store, file, conditional), 304, 5],
      ['read 304 again', () => readFile(store, file, conditional), 304, 5],
      ['read 404', () => readFile(store, 'missing.json'), 404, 4],
      ['listing 200', () => readFile(store, ''), 200, 3],
      ['write 409', () => writeFile(store, file, 'x', { sha: 'f'.repeat(40) }), 409, 2],
      ['write 422', () => writeFile(store, 'uploads', 'x'), 422, 1],
      ['blob 200', async () => answerOf(await fetch(store.blobUrl(sha), { headers: authHeaders(store) })), 200, 0],
    ];
    const first = budgetOf(created, 'write 201');
    assert.deepEqual(first, { limit: 7, remaining: 6, used: 1, reset: first.reset });
    assert.ok(first.reset >= Math.floor(Date.now() / 1000) && first.reset <= Date.now() / 1000 + 4, `reset ${first.reset}`);
    for (const [label, send, status, remaining] of steps) {
      const answer = await send();
      assert.equal(answer.status, status, `${label}: ${answer.text}`);
      assert.deepEqual(budgetOf(answer, label), { limit: 7, remaining, used: 7 - remaining, reset: first.reset }, label);
    }

    const commits = commitCount(store.repoDir);
    const refusals = [
      ['conditional read', () => readFile(store, file, { ...conditional, Origin: PAGE_ORIGIN })],
      ['write', () => writeFile(store, file, 'changed', { sha })],
    ];
    for (const [label, send] of refusals) {
      const refused = await send();
      assert.equal(refused.status, 403, `${label}: ${refused.text}`);
      assert.match(refused.json.message, HOUR_MESSAGE, label);
      assertMatchesSchema('basic-error', refused.json);
      assert.equal(refused.headers.get('retry-after'), null, `${label}: the hourly refusal tells its reset`);
      assert.deepEqual(budgetOf(refused, label), { limit: 7, remaining: 0, used: 7, reset: first.reset });
    }
    assert.equal(commitCount(store.repoDir), commits, 'a refused write stores nothing');
    assertMatchesOperation('GET', CONTENTS, await readFile(store, file));  // the read's 403 as described

    // Never limited, and not part of the budget: raw files, mails, test hooks, the help page.
    const raw = await fetch(store.rawUrl(file));
    assert.equal(raw.status, 200);
    assert.equal(raw.headers.get('x-ratelimit-remaining'), null);
    const mail = await fetch(`${store.baseUrl}/api/v1.0/email/send`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: mailBody(store),
    });
    assert.equal(mail.status, 200);
    assert.equal((await fetch(`${store.baseUrl}/help`)).status, 200);
    const state = await limitsOf(store);
    assert.deepEqual(state.hour, { seconds: 3, limit: 7, used: 7, remaining: 0, reset: first.reset });
    assert.equal(state.refusals.hour, 3);
    assert.deepEqual((await loggedFor(store, file)).slice(-4), [[409, false], [403, true], [403, true], [403, true]]);

    // Without the token a request is charged to no token: refused as ever, with no budget.
    const stranger = await answerOf(await fetch(store.contentsUrl(file)));
    assert.equal(stranger.status, 401);
    assert.equal(stranger.headers.get('x-ratelimit-limit'), null);

    await sleep(first.reset * 1000 - Date.now() + 50);
    const renewed = await readFile(store, file);
    assert.equal(renewed.status, 200, renewed.text);
    const budget = budgetOf(renewed, 'renewed');
    assert.equal(budget.remaining, 6);
    assert.ok(budget.reset > first.reset, 'a new window');
  } finally {
    await store.stop();
  }
});

test('without --hosted-limits nothing is refused and no budget is told, but the hook still counts', async () => {
  const store = await startStore({ testHooks: true });
  try {
    const sha = await createFile(store, 'a.json', '{}');
    for (let i = 0; i < 3; i++) {
      const answer = await writeFile(store, 'a.json', `{"i":${i}}`, { sha: i === 0 ? sha : undefined });
      assert.ok([200, 422].includes(answer.status), answer.text);
      for (const name of BUDGET_HEADERS) assert.equal(answer.headers.get(name), null, name);
    }
    const state = await limitsOf(store);
    assert.equal(state.enabled, false);
    assert.equal(state.hour.used, 4);
    assert.equal(state.writes.minute.used, 4);
    assert.equal(state.points.used, 20);
  } finally {
    await store.stop();
  }
});

test('points slide over the minute, a write costs 5 and preflights cost nothing', async () => {
  const store = await startLimited(['--limit-points-per-minute', '8', '--limit-minute-seconds', '2']);
  try {
    for (let i = 0; i < 5; i++) {
      const preflight = await fetch(store.contentsUrl('a.json'), {
        method: 'OPTIONS', headers: { Origin: PAGE_ORIGIN, 'Access-Control-Request-Method': 'PUT' },
      });
      assert.equal(preflight.status, 204);
      assert.equal(preflight.headers.get('x-ratelimit-remaining'), null, 'a preflight carries no token');
    }
    await createFile(store, 'a.json', '{}');
    const etag = (await readFile(store, 'a.json')).headers.get('etag');
    for (let i = 0; i < 2; i++) assert.equal((await readFile(store, 'a.json', { 'If-None-Match': etag })).status, 304);

    const commits = commitCount(store.repoDir);
    const read = await readFile(store, 'a.json', { 'If-None-Match': etag, Origin: PAGE_ORIGIN });
    const retryAfter = assertSecondaryRefusal(read, 'the ninth point');
    assert.ok(retryAfter <= 3, `retry-after ${retryAfter} within the 2 s window`);
    assert.equal(budgetOf(read, 'refusal').remaining, 4998, 'the hourly budget is not what refused');
    assert.equal(read.headers.get('access-control-allow-origin'), PAGE_ORIGIN);
    const exposed = read.headers.get('access-control-expose-headers').toLowerCase();
    for (const name of ['retry-after', ...BUDGET_HEADERS]) assert.ok(exposed.includes(name), `${name} exposed`);
    assertSecondaryRefusal(await writeFile(store, 'b.json', '{}'), 'a write');
    assert.equal(commitCount(store.repoDir), commits, 'a refused write stores nothing');

    const state = await limitsOf(store);
    assert.deepEqual(state.points, { seconds: 2, limit: 8, used: 8 });
    assert.equal(state.preflights, 5);
    assert.equal(state.refusals.points, 2);
    assert.equal(state.hour.used, 2, 'the write and the full read; 304s are free');

    await sleep(retryAfter * 1000);
    assert.equal((await readFile(store, 'a.json')).status, 200, 'accepted once the first points left the minute');
  } finally {
    await store.stop();
  }
});

test('writes are limited per minute and per hour, whatever the repository answers', async () => {
  const store = await startLimited(['--limit-writes-per-minute', '2', '--limit-writes-per-hour', '3',
    '--limit-minute-seconds', '1', '--limit-hour-seconds', '3']);
  try {
    const sha = await createFile(store, 'a.json', '{}');
    assert.equal((await writeFile(store, 'a.json', '{"x":1}')).status, 422, 'a refused write counts too');
    const minute = assertSecondaryRefusal(await writeFile(store, 'a.json', '{"x":1}', { sha }), 'third write in a minute');
    assert.ok(minute <= 2, `retry-after ${minute}`);
    assert.equal((await readFile(store, 'a.json')).status, 200, 'reads go on');

    await sleep(minute * 1000);
    const accepted = await writeFile(store, 'a.json', '{"x":1}', { sha });
    assert.equal(accepted.status, 200, accepted.text);
    const hour = assertSecondaryRefusal(
      await writeFile(store, 'a.json', '{"x":2}', { sha: accepted.json.content.sha }), 'fourth write in an hour');
    assert.ok(hour <= 4, `retry-after ${hour}`);
    const state = await limitsOf(store);
    assert.deepEqual(state.writes, { minute: { limit: 2, used: 1 }, hour: { limit: 3, used: 3 } });
    assert.deepEqual([state.refusals.writesMinute, state.refusals.writesHour], [1, 1]);

    await sleep(hour * 1000);
    assert.equal((await writeFile(store, 'a.json', '{"x":2}', { sha: accepted.json.content.sha })).status, 200);
    assert.deepEqual((await loggedFor(store, 'a.json')).filter(([, limited]) => limited).map(([status]) => status), [403, 403]);
  } finally {
    await store.stop();
  }
});

test('requests served at once are limited; hooks and preflights pass; reset clears the counters only', async () => {
  const store = await startLimited(['--limit-concurrent', '2']);
  try {
    await createFile(store, 'slow.json', '{}');
    const pathname = new URL(store.contentsUrl('slow.json')).pathname;
    await testHook(store, 'POST', 'faults', { method: 'GET', path: pathname, count: 2, delayMs: 800 });
    const slow = [readFile(store, 'slow.json'), readFile(store, 'slow.json')];
    const deadline = Date.now() + 5000;
    while ((await limitsOf(store)).concurrent.peak < 2 && Date.now() < deadline) await sleep(10);

    const refused = await readFile(store, 'slow.json');
    assert.equal(assertSecondaryRefusal(refused, 'a third at once'), 1);
    const preflight = await fetch(store.contentsUrl('slow.json'), {
      method: 'OPTIONS', headers: { Origin: PAGE_ORIGIN, 'Access-Control-Request-Method': 'GET' },
    });
    assert.equal(preflight.status, 204);
    for (const answer of await Promise.all(slow)) assert.equal(answer.status, 200);
    assert.equal((await readFile(store, 'slow.json')).status, 200, 'accepted once one has finished');

    let state = await limitsOf(store);
    assert.deepEqual(state.concurrent, { limit: 2, peak: 2 });
    assert.equal(state.refusals.concurrent, 1);
    assert.equal(state.preflights, 1);
    const budgets = { hour: state.hour.used, points: state.points.used };

    assert.equal((await testHook(store, 'POST', 'reset', {})).status, 204);
    state = await limitsOf(store);
    assert.deepEqual(state.refusals, { hour: 0, points: 0, concurrent: 0, writesMinute: 0, writesHour: 0 });
    assert.equal(state.concurrent.peak, 0);
    assert.equal(state.preflights, 0);
    assert.deepEqual({ hour: state.hour.used, points: state.points.used }, budgets, 'the budgets stay spent');
  } finally {
    await store.stop();
  }
});
