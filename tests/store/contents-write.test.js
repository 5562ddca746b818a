'use strict';
// Writes through the contents endpoint: one commit on main per accepted write, the status
// rules for create, replace and refusal, and the answer's fields.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startStore } = require('./lib/store-process');
const {
  readFile, writeFile, putJson, createFile, git, gitHashObject, commitCount, committedBytes,
  PAGE_ORIGIN, authHeaders, answerOf,
} = require('./lib/client');
const { assertMatchesOperation, assertMatchesSchema, CONTENTS } = require('./lib/openapi');

let store;

before(async () => {
  store = await startStore();
});
after(async () => {
  await store?.stop();
});

function headCommit() {
  return git(store.repoDir, 'rev-parse', 'refs/heads/main').trim();
}

function lastCommitMessage() {
  return git(store.repoDir, 'log', '-1', '--format=%B', 'refs/heads/main').replace(/\n+$/, '');
}

test('a new file answers 201 and lands as one commit on main with the given message', async () => {
  const bytes = Buffer.from('{\n  "_meta": {}\n}');
  const message = 'Plotnix – new account';
  const before = commitCount(store.repoDir);

  const answer = await writeFile(store, 'kwverify.json', bytes, { message });
  assert.equal(answer.status, 201, answer.text);
  assertMatchesOperation('PUT', CONTENTS, answer);
  const { content, commit } = answer.json;
  assert.equal(content.type, 'file');
  assert.equal(content.name, 'kwverify.json');
  assert.equal(content.path, 'kwverify.json');
  assert.equal(content.size, bytes.length);
  assert.equal(content.sha, gitHashObject(bytes));
  for (const field of ['url', 'html_url', 'git_url', 'download_url']) {
    assert.match(content[field], /^https?:\/\//, `content.${field}`);
  }
  assert.equal(commit.message, message);

  assert.equal(git(store.repoDir, 'symbolic-ref', 'HEAD').trim(), 'refs/heads/main');
  assert.equal(commitCount(store.repoDir), before + 1);
  assert.equal(commit.sha, headCommit());
  assert.equal(lastCommitMessage(), message);
  assert.deepEqual(committedBytes(store.repoDir, 'kwverify.json'), bytes);
});

test('a write with the stored sha answers 200 and adds one commit on top of the last', async () => {
  const filePath = 'chats/Chating2.json';
  const firstSha = await createFile(store, filePath, '[]');
  const parent = headCommit();
  const bytes = Buffer.from('[\n  {\n    "text": "cześć 👋"\n  }\n]');
  const message = 'Plotnix – new chat message';

  const answer = await writeFile(store, filePath, bytes, { message, sha: firstSha });
  assert.equal(answer.status, 200, answer.text);
  assertMatchesOperation('PUT', CONTENTS, answer);
  assert.equal(answer.json.content.sha, gitHashObject(bytes));
  assert.equal(answer.json.content.path, filePath);
  assert.equal(answer.json.content.name, 'Chating2.json');

  assert.equal(git(store.repoDir, 'rev-parse', 'refs/heads/main^').trim(), parent);
  assert.equal(lastCommitMessage(), message);
  assert.deepEqual(committedBytes(store.repoDir, filePath), bytes);
  const read = await readFile(store, filePath);
  assert.equal(read.json.sha, answer.json.content.sha);
});

test('a sha sent for a path that does not exist is ignored', async () => {
  const answer = await writeFile(store, 'fresh/new.json', '{}', { sha: gitHashObject(Buffer.from('x')) });
  assert.equal(answer.status, 201, answer.text);
  assertMatchesOperation('PUT', CONTENTS, answer);
});

test('refused writes answer the hosted statuses and change nothing', async () => {
  const filePath = 'gifs/gifs.json';
  const stored = Buffer.from('[]');
  const sha = await createFile(store, filePath, stored);
  const staleSha = gitHashObject(Buffer.from('an older version'));
  const good = (extra) => ({ message: 'm', content: Buffer.from('[1]').toString('base64'), ...extra });
  const url = store.contentsUrl(filePath);
  const cases = [
    { name: 'stale sha', body: good({ sha: staleSha }), status: 409,
      message: `${filePath} does not match ${staleSha}` },
    { name: 'no sha for an existing file', body: good(), status: 422,
      message: 'Invalid request.\n\n"sha" wasn\'t supplied.' },
    { name: 'content that is not Base64', body: good({ sha, content: 'not base64!' }), status: 422 },
    { name: 'content with stray symbols', body: good({ sha, content: 'W1@d' }), status: 422 },
    { name: 'no content', body: { message: 'm', sha }, status: 422 },
    { name: 'no message', body: { content: 'W10=', sha }, status: 422 },
    { name: 'body that is not JSON', body: '{"message": "m", ', status: [400, 422] },
    { name: 'no token', body: good({ sha }), headers: { 'Content-Type': 'application/json' },
      status: 401, message: 'Bad credentials' },
    { name: 'another owner', body: good({ sha }), status: 404, message: 'Not Found',
      url: url.replace(`/repos/${store.owner}/`, '/repos/intruder/') },
  ];
  for (const c of cases) {
    const commitsBefore = commitCount(store.repoDir);
    const answer = await answerOf(await fetch(c.url || url, {
      method: 'PUT',
      headers: { ...(c.headers || authHeaders(store, { 'Content-Type': 'application/json' })), Origin: PAGE_ORIGIN },
      body: typeof c.body === 'string' ? c.body : JSON.stringify(c.body),
    }));
    const statuses = [].concat(c.status);
    assert.ok(statuses.includes(answer.status), `${c.name}: got ${answer.status} ${answer.text}`);
    if (c.message !== undefined) assert.equal(answer.json?.message, c.message, c.name);
    if ([404, 409, 422].includes(answer.status)) assertMatchesOperation('PUT', CONTENTS, answer);
    else assertMatchesSchema('basic-error', answer.json);
    assert.equal(answer.headers.get('access-control-allow-origin'), PAGE_ORIGIN, `${c.name}: the page can read the refusal`);
    assert.equal(commitCount(store.repoDir), commitsBefore, `${c.name}: no commit`);
    assert.deepEqual(committedBytes(store.repoDir, filePath), stored, `${c.name}: file unchanged`);
  }
});

test('after a refused write the stored sha still writes', async () => {
  const filePath = 'retry.json';
  const sha = await createFile(store, filePath, '{}');
  const refused = await writeFile(store, filePath, '{"a":1}', { sha: gitHashObject(Buffer.from('stale')) });
  assert.equal(refused.status, 409);
  const accepted = await writeFile(store, filePath, '{"a":2}', { sha });
  assert.equal(accepted.status, 200, accepted.text);
  const again = await putJson(store, filePath, { message: 'm', content: 'e30=', sha });
  assert.equal(again.status, 409, 'the replaced sha is stale now');
});

test('the token never appears in the store output', async () => {
  await writeFile(store, 'token-check.json', '{}', { message: `commit naming nothing secret` });
  await fetch(store.contentsUrl('token-check.json'), { headers: { Authorization: 'Bearer wrong' } });
  assert.ok(!store.output().includes(store.token), store.output());
});
