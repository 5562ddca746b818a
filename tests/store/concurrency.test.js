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

test('a crash during writes keeps every acknowledged write and a sound repository', async () => {
  const first = await startStore();
  const acknowledged = new Map();
  const writer = async (worker) => {
    for (let i = 0; ; i++) {
      const filePath = `crash/w${worker}-${i}.json`;
      let answer;
      try {
        answer = await writeFile(first, filePath, `{"worker":${worker},"i":${i}}`);
      } catch {
        return; // the store is gone
      }
      if (answer.status === 201) acknowledged.set(filePath, answer.json.content.sha);
    }
  };
  const writers = [0, 1, 2, 3].map(writer);
  await new Promise((resolve) => setTimeout(resolve, 700));
  await first.stop('SIGKILL');
  await Promise.all(writers);
  assert.ok(acknowledged.size > 0, 'some writes were acknowledged before the crash');

  const second = await startStore({ repoDir: first.repoDir, settings: { token: first.token } });
  try {
    for (const [filePath, sha] of acknowledged) {
      const answer = await readFile(second, filePath);
      assert.equal(answer.status, 200, `${filePath} survived the crash`);
      assert.equal(answer.json.sha, sha, filePath);
    }
    assert.doesNotThrow(() => git(second.repoDir, 'fsck', '--no-progress', '--no-dangling'));
    const after = await writeFile(second, 'crash/after-restart.json', '{}');
    assert.equal(after.status, 201, `the store writes again after a crash: ${after.text}`);
  } finally {
    await second.stop();
  }
});
