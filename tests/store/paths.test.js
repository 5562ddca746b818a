'use strict';
// Paths that try to leave the repository or reach its internals are refused, for reads,
// writes and raw files, and nothing outside the repository is read or written.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startStore } = require('./lib/store-process');
const { rawRequest, authHeaders, createFile, commitCount, git } = require('./lib/client');

const SECRET = 'TOP-SECRET-OUTSIDE-THE-REPOSITORY';
let store;
let outsideDir;

before(async () => {
  store = await startStore();
  outsideDir = path.dirname(store.repoDir);
  fs.writeFileSync(path.join(outsideDir, 'secret.txt'), SECRET);
  await createFile(store, 'data.json', '{"stored":true}');
});
after(async () => {
  await store?.stop();
});

// Each path is sent exactly as written after the contents or raw prefix.
function escapingPaths() {
  const outside = outsideDir.replace(/^\//, '');
  return [
    '../secret.txt',
    '%2e%2e/secret.txt',
    '.%2E/secret.txt',
    'uploads/../../secret.txt',
    'uploads/%2e%2e/%2e%2e/secret.txt',
    '..%2fsecret.txt',
    '..\\secret.txt',
    '..%5csecret.txt',
    `/${outside}/secret.txt`,
    `%2F${outside.replace(/\//g, '%2F')}%2Fsecret.txt`,
    'data.json%00',
    'data.json%00.png',
    '.git/config',
    '.git/HEAD',
    '.GIT/config',
  ];
}

function leaks(answer) {
  return answer.text.includes(SECRET) || answer.text.includes('[core]')
    || answer.text.includes('refs/heads') || answer.text.includes('"stored":true')
    || answer.text.includes('eyJzdG9yZWQiOnRydWV9');
}

test('reads of paths outside the repository are refused', async () => {
  const prefixes = [
    [`/repos/${store.owner}/${store.name}/contents/`, authHeaders(store)],
    [`/raw/${store.owner}/${store.name}/main/`, {}],
    // Inside the folder raw addresses serve, so that the folder check is not what refuses them.
    [`/raw/${store.owner}/${store.name}/main/uploads/`, {}],
  ];
  for (const [prefix, headers] of prefixes) {
    for (const escaping of escapingPaths()) {
      const answer = await rawRequest(store, 'GET', prefix + escaping, { headers });
      assert.ok(answer.status >= 400 && answer.status < 500, `GET ${prefix}${escaping}: got ${answer.status}`);
      assert.ok(!leaks(answer), `GET ${prefix}${escaping} leaked: ${answer.text.slice(0, 200)}`);
    }
  }
});

test('writes to paths outside the repository are refused and write nothing', async () => {
  const prefix = `/repos/${store.owner}/${store.name}/contents/`;
  const body = JSON.stringify({ message: 'escape', content: Buffer.from('OVERWRITTEN').toString('base64') });
  const outsideBefore = fs.readdirSync(outsideDir).sort();
  for (const escaping of escapingPaths()) {
    const commits = commitCount(store.repoDir);
    const answer = await rawRequest(store, 'PUT', prefix + escaping, {
      headers: { ...authHeaders(store), 'Content-Type': 'application/json' }, body,
    });
    assert.ok(answer.status >= 400 && answer.status < 500, `PUT ${escaping}: got ${answer.status} ${answer.text}`);
    assert.equal(commitCount(store.repoDir), commits, `PUT ${escaping}: no commit`);
  }
  assert.equal(fs.readFileSync(path.join(outsideDir, 'secret.txt'), 'utf8'), SECRET);
  assert.deepEqual(fs.readdirSync(outsideDir).sort(), outsideBefore, 'nothing created beside the repository');
  const tree = git(store.repoDir, 'ls-tree', '-r', '--name-only', 'refs/heads/main');
  assert.equal(tree.trim(), 'data.json', 'the tree holds only the stored file');
  assert.doesNotThrow(() => git(store.repoDir, 'fsck', '--no-progress'));
});

test('names git refuses in a tree are refused with 422 on writes and 404 on reads', async () => {
  // Windows and macOS checkouts would take each of these for the .git folder.
  const names = ['.git.', '.git%20', '.GIT.%20.', 'git~1', 'GIT~1/config', '.git::$INDEX_ALLOCATION',
    '.git:stream', '.g%E2%80%8Cit/config', '%EF%BB%BF.git', 'uploads/.git%E2%80%AE/x'];
  const contents = `/repos/${store.owner}/${store.name}/contents/`;
  const body = JSON.stringify({ message: 'm', content: Buffer.from('x').toString('base64') });
  for (const name of names) {
    const commits = commitCount(store.repoDir);
    const write = await rawRequest(store, 'PUT', contents + name, {
      headers: { ...authHeaders(store), 'Content-Type': 'application/json' }, body,
    });
    assert.equal(write.status, 422, `PUT ${name}: ${write.text}`);
    assert.equal(write.json?.message, 'path contains a malformed path component', name);
    assert.equal(commitCount(store.repoDir), commits, `PUT ${name}: no commit`);
    const read = await rawRequest(store, 'GET', contents + name, { headers: authHeaders(store) });
    assert.equal(read.status, 404, `GET ${name}`);
  }
  for (const name of ['.gitignore', 'git~10', '.git.x', 'a.git']) {
    const write = await rawRequest(store, 'PUT', contents + name, {
      headers: { ...authHeaders(store), 'Content-Type': 'application/json' }, body,
    });
    assert.equal(write.status, 201, `PUT ${name}: ${write.text}`);
  }
  assert.doesNotThrow(() => git(store.repoDir, 'fsck', '--no-progress'));
});
