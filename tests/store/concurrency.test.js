'use strict';
// Writes under contention: compare-and-swap on the sha, no lost commits when different
// files are written at once, and a crash leaves every acknowledged write in place.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { startStore } = require('./lib/store-process');
const {
  readFile, writeFile, createFile, decodeContent, commitCount, committedBytes, git,
} = require('./lib/client');

test('of two writes carrying the same sha exactly one wins and its content is stored', async () => {
  const store = await startStore();
  try {
    const filePath = 'Chating3.json';
    let sha = await createFile(store, filePath, '[]');
    for (let pair = 0; pair < 20; pair++) {
      const commits = commitCount(store.repoDir);
      const contents = ['left', 'right'].map((side) => `[{"pair":${pair},"side":"${side}"}]`);
      const answers = await Promise.all(contents.map((text) => writeFile(store, filePath, text, { sha })));
      const statuses = answers.map((a) => a.status).sort();
      assert.deepEqual(statuses, [200, 409], `pair ${pair}: ${answers.map((a) => a.text).join(' | ')}`);

      const winner = answers.findIndex((a) => a.status === 200);
      const stored = await readFile(store, filePath);
      assert.equal(decodeContent(stored.json.content).toString(), contents[winner], `pair ${pair}`);
      assert.equal(stored.json.sha, answers[winner].json.content.sha, `pair ${pair}`);
      assert.equal(commitCount(store.repoDir), commits + 1, `pair ${pair}: one commit`);
      sha = stored.json.sha;
    }
  } finally {
    await store.stop();
  }
});

test('writes of different files at once are all kept on one line of history', async () => {
  const store = await startStore();
  try {
    const files = Array.from({ length: 12 }, (_, i) => `uploads/f${i}__photo.png`);
    const answers = await Promise.all(files.map((f) => writeFile(store, f, `bytes of ${f}`)));
    answers.forEach((a, i) => assert.equal(a.status, 201, `${files[i]}: ${a.text}`));
    assert.equal(commitCount(store.repoDir), files.length);
    const merges = git(store.repoDir, 'rev-list', '--merges', 'refs/heads/main').trim();
    assert.equal(merges, '', 'history is linear');
    for (const f of files) {
      assert.equal(committedBytes(store.repoDir, f).toString(), `bytes of ${f}`, `${f} kept`);
    }
  } finally {
    await store.stop();
  }
});

// Writes to new files from four clients until `acknowledgements` more succeed, then kills
// the store at a random moment of the next writes. Returns the acknowledged paths and shas.
async function writeUntilKilled(store, round, acknowledgements) {
  const acknowledged = new Map();
  const writer = async (worker) => {
    for (let i = 0; ; i++) {
      const filePath = `crash/r${round}-w${worker}-${i}.json`;
      let answer;
      try {
        answer = await writeFile(store, filePath, `{"round":${round},"worker":${worker},"i":${i}}`);
      } catch {
        return; // the store is gone
      }
      if (answer.status === 201) acknowledged.set(filePath, answer.json.content.sha);
    }
  };
  const writers = [0, 1, 2, 3].map(writer);
  const deadline = Date.now() + 10000;
  while (acknowledged.size < acknowledgements && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 2));
  }
  await new Promise((resolve) => setTimeout(resolve, Math.random() * 60));
  await store.stop('SIGKILL');
  await Promise.all(writers);
  return acknowledged;
}

test('crashes during writes keep every acknowledged write and the store writes again', async () => {
  const acknowledged = new Map();
  let repoDir;
  let token;
  for (let round = 0; round < 8; round++) {
    const store = await startStore(repoDir ? { repoDir, settings: { token } } : {});
    ({ repoDir, token } = store);
    const written = await writeUntilKilled(store, round, 1 + (round % 4));
    assert.ok(written.size > 0, `round ${round}: some writes were acknowledged before the crash`);
    for (const [filePath, sha] of written) acknowledged.set(filePath, sha);
  }

  const store = await startStore({ repoDir, settings: { token } });
  try {
    for (const [filePath, sha] of acknowledged) {
      const answer = await readFile(store, filePath);
      assert.equal(answer.status, 200, `${filePath} survived the crash`);
      assert.equal(answer.json.sha, sha, filePath);
    }
    assert.doesNotThrow(() => git(repoDir, 'fsck', '--no-progress', '--no-dangling'));
    const after = await writeFile(store, 'crash/after-restart.json', '{}');
    assert.equal(after.status, 201, `the store writes again after a crash: ${after.text}`);
  } finally {
    await store.stop();
  }
});
