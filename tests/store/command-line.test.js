'use strict';
// The command line other tools start the store with, and what it prints.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { startStore, makeTempDir, storeBinary } = require('./lib/store-process');
const { git, createFile, readFile } = require('./lib/client');

test('--help documents every option', () => {
  const help = execFileSync(storeBinary(), ['--help'], { encoding: 'utf8' });
  for (const option of ['--repo', '--port', '--token', '--token-file', '--owner', '--name', '--inline-limit',
    '--email-public-key', '--email-service', '--email-template', '--test-hooks', '--outbox', '--allow-origin']) {
    assert.ok(help.includes(option), `--help names ${option}`);
  }
});

test('a missing repository folder is created on main; the store prints only its address', async () => {
  const repoDir = path.join(makeTempDir('plotnix-cli-'), 'nested', 'repo');
  const store = await startStore({ repoDir });
  try {
    assert.ok(fs.existsSync(repoDir));
    assert.equal(git(repoDir, 'symbolic-ref', 'HEAD').trim(), 'refs/heads/main');
    assert.deepEqual(store.stdoutLines(), [`listening on http://127.0.0.1:${store.port}`]);
    assert.ok(store.port > 0);
  } finally {
    await store.stop();
  }
});

test('a restarted store serves what the first one stored', async () => {
  const first = await startStore();
  const sha = await createFile(first, 'kept.json', '{"kept":true}');
  await first.stop();
  const second = await startStore({ repoDir: first.repoDir, settings: { token: first.token } });
  try {
    assert.equal((await readFile(second, 'kept.json')).json.sha, sha);
  } finally {
    await second.stop();
  }
});

test('a start without the required settings fails with a message and not the token', () => {
  const token = 'never-print-this-token';
  const result = spawnSync(storeBinary(), ['--token', token, '--port', '0'], { encoding: 'utf8', timeout: 5000 });
  assert.equal(result.status, 2, 'exits as for a bad command line');
  assert.equal(result.stderr, 'plotnix-store: --repo is required\n(see plotnix-store --help)\n', 'says what is missing');
  assert.equal(result.stdout, '');
});

test('a second store on a repository in use refuses to start and leaves the first serving', async () => {
  const first = await startStore();
  try {
    await createFile(first, 'owned.json', '{}');
    const second = spawnSync(storeBinary(), ['--repo', first.repoDir, '--port', '0', '--token', first.token,
      '--owner', first.owner, '--name', first.name], { encoding: 'utf8', timeout: 5000 });
    assert.equal(second.status, 1, 'the second store exits as for a start-up failure');
    assert.equal(second.stdout, '');
    assert.equal(second.stderr, `plotnix-store: another store process serves this repository (${path.join(first.repoDir, 'plotnix-store.lock')})\n`, 'says why');
    assert.equal((await readFile(first, 'owned.json')).status, 200);
  } finally {
    await first.stop();
  }
});

test('the token of the committed local deployment is a placeholder the store refuses', () => {
  const deployment = JSON.parse(fs.readFileSync(path.resolve(__dirname, '../../deploy/local.json'), 'utf8'));
  const folder = makeTempDir('plotnix-cli-');
  const tokenFile = path.join(folder, 'token');
  fs.writeFileSync(tokenFile, deployment.GITHUB_TOKEN);
  for (const tokenArgs of [['--token-file', tokenFile], ['--token', deployment.GITHUB_TOKEN]]) {
    const result = spawnSync(storeBinary(), ['--repo', path.join(folder, 'repo'), '--port', '0', ...tokenArgs,
      '--owner', 'o', '--name', 'r'], { encoding: 'utf8', timeout: 5000 });
    assert.equal(result.status, 2, result.stderr);
    assert.match(result.stderr, /token/);
    assert.ok(!result.stderr.includes(deployment.GITHUB_TOKEN), 'the token is not repeated');
  }
});

test('a port another store listens on is refused with the reason, not shared', async () => {
  const first = await startStore();
  try {
    const repoDir = path.join(makeTempDir('plotnix-cli-'), 'repo');
    const second = spawnSync(storeBinary(), ['--repo', repoDir, '--port', String(first.port), '--token', 'other-token',
      '--owner', 'o', '--name', 'r'], { encoding: 'utf8', timeout: 5000 });
    assert.equal(second.status, 1, second.stdout);
    assert.match(second.stderr, /cannot listen on 127\.0\.0\.1:\d+: Address already in use/);
    assert.equal((await readFile(first, 'absent.json')).status, 404, 'the first store still answers');
  } finally {
    await first.stop();
  }
});
