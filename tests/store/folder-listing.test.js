'use strict';
// Contents reads of folders: the listing's entries and their order against git's own tree,
// the ETag that follows the folder's tree, and 404s.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startStore } = require('./lib/store-process');
const {
  authHeaders, answerOf, readFile, writeFile, createFile, git, rawRequest,
} = require('./lib/client');
const { assertMatchesOperation, CONTENTS } = require('./lib/openapi');

let store;

// Names chosen so that git's order differs from a plain sort: "gifs.json" comes before the
// folder "gifs", whose name git reads as "gifs/".
const FILES = {
  'kwverify.json': '{"users":{}}',
  'Chating3.json': '[]',
  'gifs.json': '[]',
  'gifs/a-b.gif': 'GIF89a-1',
  'gifs/a.gif': 'GIF89a-2',
  'uploads/2026/12/x__photo.png': 'png bytes',
  'uploads/readme.txt': '',
};

before(async () => {
  store = await startStore();
  for (const [filePath, text] of Object.entries(FILES)) await createFile(store, filePath, text);
});
after(async () => {
  await store?.stop();
});

/** `git ls-tree` of a folder on main: [{ mode, type, sha, name }] in git's order. */
function lsTree(folder) {
  const treeish = folder ? `refs/heads/main:${folder}` : 'refs/heads/main';
  return git(store.repoDir, 'ls-tree', treeish).trim().split('\n').filter(Boolean).map((line) => {
    const [info, name] = line.split('\t');
    const [mode, type, sha] = info.split(' ');
    return { mode, type, sha, name };
  });
}

test('a folder lists its files and folders in git order with their blob and tree shas', async () => {
  for (const folder of ['', 'gifs', 'uploads', 'uploads/2026', 'uploads/2026/12']) {
    const answer = await readFile(store, folder);
    assert.equal(answer.status, 200, `${folder || 'root'}: ${answer.text}`);
    assertMatchesOperation('GET', CONTENTS, answer);
    const expected = lsTree(folder);
    assert.deepEqual(answer.json.map((e) => e.name), expected.map((e) => e.name), `${folder || 'root'}: order`);
    for (const [index, entry] of answer.json.entries()) {
      const tree = expected[index];
      const entryPath = folder ? `${folder}/${tree.name}` : tree.name;
      const label = `${folder || 'root'}: ${entry.name}`;
      assert.equal(entry.path, entryPath, label);
      assert.equal(entry.sha, tree.sha, `${label}: sha`);
      assert.equal(entry.type, tree.type === 'tree' ? 'dir' : 'file', label);
      assert.equal(entry.size, tree.type === 'tree' ? 0 : Buffer.byteLength(FILES[entryPath]), `${label}: size`);
      assert.deepEqual(entry._links, { self: entry.url, git: entry.git_url, html: entry.html_url }, label);
      assert.match(entry.git_url, tree.type === 'tree' ? /\/git\/trees\/[0-9a-f]{40}$/ : /\/git\/blobs\/[0-9a-f]{40}$/, label);
      if (tree.type === 'tree') {
        assert.equal(entry.download_url, null, `${label}: a folder has no download address`);
      } else {
        // The entry's own address reads the file it describes.
        const read = await answerOf(await fetch(entry.url, { headers: authHeaders(store) }));
        assert.equal(read.json.sha, entry.sha, `${label}: url`);
      }
    }
  }
  const names = (await readFile(store, '')).json.map((e) => e.name);
  assert.ok(names.indexOf('gifs.json') < names.indexOf('gifs'), `git order: ${names}`);
});

test('the root listing answers at /contents and /contents/ alike', async () => {
  const withSlash = await readFile(store, '');
  const bare = await answerOf(await fetch(store.contentsUrl('').replace(/\/$/, ''), { headers: authHeaders(store) }));
  assert.equal(bare.status, 200, bare.text);
  assert.deepEqual(bare.json, withSlash.json);
  assert.equal(bare.headers.get('etag'), withSlash.headers.get('etag'));
});

test('a listing changes with the files inside its folder only', async () => {
  const folders = ['', 'gifs', 'uploads', 'uploads/2026', 'uploads/2026/12'];
  const etags = {};
  for (const folder of folders) {
    const answer = await readFile(store, folder);
    etags[folder] = answer.headers.get('etag');
    assert.ok(etags[folder], `${folder || 'root'}: an ETag`);
    assert.equal(answer.headers.get('cache-control'), 'private, max-age=60, s-maxage=60');
  }
  const conditional = async (folder) => readFile(store, folder, { 'If-None-Match': etags[folder] });

  // Writing the same bytes again commits, but leaves every tree as it was.
  const sha = (await readFile(store, 'uploads/2026/12/x__photo.png')).json.sha;
  assert.equal((await writeFile(store, 'uploads/2026/12/x__photo.png', FILES['uploads/2026/12/x__photo.png'], { sha })).status, 200);
  for (const folder of folders) {
    const answer = await conditional(folder);
    assert.equal(answer.status, 304, `${folder || 'root'} unchanged`);
    assert.equal(answer.text, '');
    assert.equal(answer.headers.get('etag'), etags[folder]);
    assert.equal(answer.headers.get('cache-control'), 'private, max-age=60, s-maxage=60');
  }

  // A new file deep inside changes its folder and every folder above it, not its neighbours.
  await createFile(store, 'uploads/2026/12/y__clip.mp3', 'mp3');
  const changed = new Set(['', 'uploads', 'uploads/2026', 'uploads/2026/12']);
  for (const folder of folders) {
    const answer = await conditional(folder);
    assert.equal(answer.status, changed.has(folder) ? 200 : 304, folder || 'root');
    if (answer.status === 200) {
      assert.notEqual(answer.headers.get('etag'), etags[folder]);
      const own = lsTree(folder).map((e) => e.sha);
      assert.deepEqual(answer.json.map((e) => e.sha), own, `${folder || 'root'}: the new shas`);
    }
  }
  const deepest = (await readFile(store, 'uploads/2026/12')).json.map((e) => e.name);
  assert.deepEqual(deepest, ['x__photo.png', 'y__clip.mp3']);
});

test('a missing folder, a path inside a file and an empty repository answer 404', async () => {
  for (const folder of ['nope', 'gifs/nope', 'gifs.json/inside', 'uploads/2026/12/x__photo.png/x']) {
    const answer = await readFile(store, folder);
    assert.equal(answer.status, 404, folder);
    assertMatchesOperation('GET', CONTENTS, answer);
  }
  const raw = await rawRequest(store, 'GET', new URL(store.rawUrl('gifs')).pathname);
  assert.equal(raw.status, 404, 'a folder has no raw address');

  const empty = await startStore();
  try {
    const answer = await readFile(empty, '');
    assert.equal(answer.status, 404);
    assert.equal(answer.json.message, 'This repository is empty.');
    assertMatchesOperation('GET', CONTENTS, answer);
  } finally {
    await empty.stop();
  }
});
