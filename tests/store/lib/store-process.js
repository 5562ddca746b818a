'use strict';
// Starts one local store as a child process over a fresh temporary repository folder and
// hands back its address, its captured output and a way to stop it.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');

const LISTENING = /^listening on (http:\/\/127\.0\.0\.1:(\d+))$/;
const START_TIMEOUT_MS = 15000;

// The store under test: PLOTNIX_STORE_BIN, else the native build's binary.
function storeBinary() {
  return process.env.PLOTNIX_STORE_BIN || path.resolve(__dirname, '../../../build/store/plotnix-store');
}

function makeTempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

function defaultSettings() {
  return {
    token: 'tok-' + Math.random().toString(36).slice(2) + '-secret',
    owner: 'plotnix-owner',
    name: 'plotnix-data',
    emailPublicKey: 'pubkey-17chars-ab',
    emailService: 'service_local',
    emailTemplate: 'template_verify',
  };
}

// The token travels in a file beside the repository folder, as the run command keeps it.
function writeTokenFile(repoDir, token) {
  const file = `${repoDir}.token`;
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, `${token}\n`, { mode: 0o600 });
  return file;
}

function commandLine(settings, repoDir, options) {
  const args = ['--repo', repoDir, '--port', String(options.port || 0), '--token-file', writeTokenFile(repoDir, settings.token),
    '--owner', settings.owner, '--name', settings.name,
    '--email-public-key', settings.emailPublicKey,
    '--email-service', settings.emailService,
    '--email-template', settings.emailTemplate];
  if (options.inlineLimit !== undefined) args.push('--inline-limit', String(options.inlineLimit));
  if (options.testHooks) args.push('--test-hooks');
  if (options.outbox) args.push('--outbox', options.outbox);
  if (options.extraArgs) args.push(...options.extraArgs);
  return args;
}

// Resolves once the store has printed its listening line; rejects when it exits or
// stays silent for too long.
function waitForListening(child, stdoutLines, output) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      reject(new Error('store did not print its listening line in time:\n' + output()));
    }, START_TIMEOUT_MS);
    const onLine = (line) => {
      const match = LISTENING.exec(line);
      if (!match) return;
      clearTimeout(timer);
      resolve({ baseUrl: match[1], port: Number(match[2]) });
    };
    stdoutLines.on('line', onLine);
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`store exited early (code ${code}, signal ${signal}):\n` + output()));
    });
  });
}

/**
 * Starts a store. options: { repoDir, settings, port, inlineLimit, testHooks, outbox, extraArgs }.
 * The port defaults to a free one.
 * The repository folder defaults to a missing folder inside a fresh temporary one, so the
 * store creates and initialises it.
 */
async function startStore(options = {}) {
  const settings = { ...defaultSettings(), ...(options.settings || {}) };
  const repoDir = options.repoDir || path.join(makeTempDir('plotnix-store-'), 'repo');
  const child = spawn(storeBinary(), commandLine(settings, repoDir, options), {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const stdout = [];
  let stderr = '';
  const stdoutLines = readline.createInterface({ input: child.stdout });
  stdoutLines.on('line', (line) => stdout.push(line));
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const output = () => `stdout:\n${stdout.join('\n')}\nstderr:\n${stderr}`;

  let address;
  try {
    address = await waitForListening(child, stdoutLines, output);
  } catch (error) {
    child.kill('SIGKILL');
    throw error;
  }
  child.removeAllListeners('exit');
  const exited = new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve();
    else child.once('exit', () => resolve());
  });

  return {
    ...settings,
    ...address,
    repoDir,
    child,
    stdoutLines: () => stdout.slice(),
    stderrText: () => stderr,
    output,
    apiRoot: address.baseUrl,
    contentsUrl: (filePath) =>
      `${address.baseUrl}/repos/${settings.owner}/${settings.name}/contents/${filePath}`,
    blobUrl: (sha) => `${address.baseUrl}/repos/${settings.owner}/${settings.name}/git/blobs/${sha}`,
    rawUrl: (filePath) => `${address.baseUrl}/raw/${settings.owner}/${settings.name}/main/${filePath}`,
    /** Stops the store: SIGTERM by default, SIGKILL to emulate a crash. */
    async stop(signal = 'SIGTERM') {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill(signal);
        const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
        await exited;
        clearTimeout(timer);
      }
    },
  };
}

/** Waits until a stdout line satisfies the predicate (the store prints asynchronously). */
async function waitForStdoutLine(store, predicate, timeoutMs = 3000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const line = store.stdoutLines().find(predicate);
    if (line !== undefined) return line;
    if (Date.now() > deadline) throw new Error('expected stdout line not printed:\n' + store.output());
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

module.exports = { startStore, makeTempDir, waitForStdoutLine, storeBinary };
