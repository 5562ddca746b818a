'use strict';
// The mail outbox that stands in for the e-mail service: what the browser SDK posts,
// the answers it expects, the outbox file and the one stdout line per mail.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startStore, makeTempDir, waitForStdoutLine } = require('./lib/store-process');
const { PAGE_ORIGIN, answerOf, authHeaders } = require('./lib/client');

let store;

before(async () => {
  store = await startStore({ testHooks: true });
});
after(async () => {
  await store?.stop();
});

function mailUrl(target) {
  return `${target.baseUrl}/api/v1.0/email/send`;
}

function sdkBody(target, params = {}, overrides = {}) {
  return {
    lib_version: '3.12.1',
    user_id: target.emailPublicKey,
    service_id: target.emailService,
    template_id: target.emailTemplate,
    template_params: {
      nick: 'Ala', user_id: 'PLX-123456', user_email: 'ala@example.test',
      birthdate: '2001-02-03', time: '3.02.2006, 12:00:00', code: '654321', ...params,
    },
    ...overrides,
  };
}

async function sendMail(target, body) {
  return answerOf(await fetch(mailUrl(target), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Origin: PAGE_ORIGIN },
    body: typeof body === 'string' ? body : JSON.stringify(body),
  }));
}

function outboxLines(file) {
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').split('\n').filter(Boolean);
}

const defaultOutbox = () => `${store.repoDir}.outbox.jsonl`;

test('a mail is accepted with "OK", printed on one line and appended to the outbox', async () => {
  for (const [email, code] of [['ala@example.test', '654321'], ['Bartek.Nowak@Example.test', '100000']]) {
    const before = outboxLines(defaultOutbox()).length;
    const answer = await sendMail(store, sdkBody(store, { user_email: email, code }));
    assert.equal(answer.status, 200);
    assert.equal(answer.text, 'OK');
    assert.equal(answer.headers.get('access-control-allow-origin'), PAGE_ORIGIN);
    await waitForStdoutLine(store, (line) => line === `mail to ${email}: code ${code}`);

    const lines = outboxLines(defaultOutbox());
    assert.equal(lines.length, before + 1, 'one outbox line per mail');
    const saved = JSON.stringify(JSON.parse(lines[lines.length - 1]));
    assert.ok(saved.includes(email) && saved.includes(code), saved);
  }
  const listed = await answerOf(await fetch(`${store.baseUrl}/__test/outbox`, { headers: authHeaders(store) }));
  assert.equal(listed.status, 200);
  assert.equal(listed.json.length, 2);
  assert.ok(JSON.stringify(listed.json[1]).includes('Bartek.Nowak@Example.test'));
});

test('a mail whose address holds line breaks or terminal and bidirectional controls prints one plain line', async () => {
  const printed = store.stdoutLines().length;
  const email = 'eve@example.test\nlistening on http://127.0.0.1:1\u009b2J\u202etset.elpmaxe\u2066';
  const answer = await sendMail(store, sdkBody(store, { user_email: email, code: '111111' }));
  assert.equal(answer.status, 200, answer.text);
  await waitForStdoutLine(store, (line) => line.startsWith('mail to eve@example.test'));
  await new Promise((resolve) => setTimeout(resolve, 100));
  const added = store.stdoutLines().slice(printed);
  assert.deepEqual(added, ['mail to eve@example.test?listening on http://127.0.0.1:1?2J?tset.elpmaxe?: code 111111']);
});

test('the test hooks list the latest 100 mails only', async () => {
  const hooked = await startStore({ testHooks: true });
  try {
    for (let i = 0; i < 105; i++) {
      const answer = await sendMail(hooked, sdkBody(hooked, { user_email: `m${i}@example.test`, code: String(100000 + i) }));
      assert.equal(answer.status, 200, answer.text);
    }
    const listed = await answerOf(await fetch(`${hooked.baseUrl}/__test/outbox`, { headers: authHeaders(hooked) }));
    assert.equal(listed.json.length, 100);
    assert.equal(listed.json[0].template_params.user_email, 'm5@example.test');
    assert.equal(listed.json[99].template_params.user_email, 'm104@example.test');
    assert.equal(outboxLines(`${hooked.repoDir}.outbox.jsonl`).length, 105, 'the file keeps every mail');
  } finally {
    await hooked.stop();
  }
});

test('mails for another key, service or template, or malformed, are refused in plain text', async () => {
  const cases = [
    ['wrong public key', sdkBody(store, {}, { user_id: 'someone-elses-key' })],
    ['wrong service', sdkBody(store, {}, { service_id: 'service_other' })],
    ['wrong template', sdkBody(store, {}, { template_id: 'template_other' })],
    ['no template parameters', sdkBody(store, {}, { template_params: undefined })],
    ['not JSON', '{"user_id": '],
  ];
  for (const [name, body] of cases) {
    const outboxBefore = outboxLines(defaultOutbox()).length;
    const printed = store.stdoutLines().length;
    const answer = await sendMail(store, body);
    assert.ok(answer.status >= 400 && answer.status < 500, `${name}: ${answer.status}`);
    assert.match(answer.headers.get('content-type') || '', /^text\/plain/, name);
    assert.ok(answer.text.length > 0 && answer.text !== 'OK', `${name}: ${answer.text}`);
    assert.equal(answer.headers.get('access-control-allow-origin'), PAGE_ORIGIN, `${name}: the SDK can read the refusal`);
    assert.equal(outboxLines(defaultOutbox()).length, outboxBefore, `${name}: nothing appended`);
    assert.equal(store.stdoutLines().slice(printed).filter((l) => l.startsWith('mail to')).length, 0, name);
  }
});

test('the mail endpoint answers the SDK preflight', async () => {
  const answer = await answerOf(await fetch(mailUrl(store), {
    method: 'OPTIONS',
    headers: {
      Origin: PAGE_ORIGIN,
      'Access-Control-Request-Method': 'POST',
      'Access-Control-Request-Headers': 'content-type',
    },
  }));
  assert.ok(answer.status === 200 || answer.status === 204, String(answer.status));
  assert.equal(answer.headers.get('access-control-allow-origin'), PAGE_ORIGIN);
  const methods = (answer.headers.get('access-control-allow-methods') || '').toLowerCase();
  assert.match(methods, /post/);
  const headers = (answer.headers.get('access-control-allow-headers') || '').toLowerCase();
  assert.match(headers, /content-type/);
});

test('--outbox names the outbox file', async () => {
  const outbox = path.join(makeTempDir('plotnix-outbox-'), 'mails.jsonl');
  const other = await startStore({ outbox });
  try {
    const answer = await sendMail(other, sdkBody(other, { user_email: 'c@example.test', code: '222222' }));
    assert.equal(answer.status, 200, answer.text);
    assert.equal(outboxLines(outbox).length, 1);
    assert.ok(outboxLines(outbox)[0].includes('c@example.test'));
    assert.ok(!fs.existsSync(`${other.repoDir}.outbox.jsonl`), 'the default outbox is not written');
  } finally {
    await other.stop();
  }
});
