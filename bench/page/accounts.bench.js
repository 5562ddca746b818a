#!/usr/bin/env node
'use strict';
// What accounts cost in the page, in headless Chromium against a local store: one password
// digest at the page's iteration count (registration, and every sign-in), and the look-up by
// e-mail over an account document of many users with encrypted e-mails (first look-up after
// the page loaded, then warm). Then, over the same document: the longest main-thread task
// (PerformanceObserver "longtask") while the page loads, while a user signs in 2 s or more after
// load (and the time from the click on "Zaloguj" to the profile), and while a revalidation
// brings a version with one record changed; and the main-thread time of a revalidation that
// finds the document unchanged. Prints figures; asserts nothing.
//
//   node bench/page/accounts.bench.js [--users N] [--digests N] [--settle-ms N]
//
// Needs a build (the site in build/site or PLOTNIX_SITE_DIR; the store in
// build/store/plotnix-store or PLOTNIX_STORE_BIN) and Debian's /usr/bin/chromium.
const { option, runBenchmark } = require('./lib/bench-run');
const { inModules, waitInModules } = require("../../tests/page/lib/in-page");

const WARM_RUNS = 50;

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return `median ${median.toFixed(1)} ms, min ${sorted[0].toFixed(1)} ms, max ${sorted[sorted.length - 1].toFixed(1)} ms (${times.length} runs)`;
}

async function openLoaded(page, url) {
  await page.goto(url, { waitUntil: 'load' });
  await waitInModules(page, (m) => m.gifsLoaded, null, { timeout: 120_000 });
}

// Times `runs` fresh digests of one password at the page's iteration count.
function timeDigests(page, runs) {
  return inModules(page, async (m, count) => {
    const times = [];
    for (let i = 0; i < count; i++) {
      const start = performance.now();
      await m.derivePasswordDigest('bench-password-1');
      times.push(performance.now() - start);
    }
    return { iterations: m.PASSWORD_DIGEST_ITERATIONS, times };
  }, runs);
}

// An account document of `count` users, each e-mail encrypted by the page itself; the last one
// signs in with BENCH_PASSWORD.
const BENCH_PASSWORD = 'bench-password-1';

function buildDocument(page, count) {
  return inModules(page, async (m, { n, password }) => {
    const digest = await m.derivePasswordDigest(password);
    const doc = { _meta: { blockedEmails: [], gifReports: [], msgReports: [] }, _groups: {} };
    for (let i = 0; i < n; i++) {
      const id = 'PLX-' + (100000 + i);
      doc[id] = {
        id, nick: 'user' + i, email_enc: m.encryptField(`User.${i}@Example.pl`), birth_enc: m.encryptField('2000-01-01'),
        password: 'h0', verified: true, verifyCode: null, friends: [], blockedUsers: [], groups: [],
        ownedGroups: [], moderatorGroups: [], status: 'offline', avatar: 'default', deleted: false,
        banned: false, createdAt: '2024-01-01T00:00:00.000Z',
      };
    }
    doc['PLX-' + (100000 + n - 1)].password = digest;
    return JSON.stringify(doc, null, 2);
  }, { n: count, password: BENCH_PASSWORD });
}

// The first look-up walks every record once; the warm ones are timed `runs` times each.
function timeLookups(page, lastEmail, runs) {
  return inModules(page, (m, { email, count }) => {
    const timed = (fn) => { const start = performance.now(); const value = fn(); return [performance.now() - start, value]; };
    const [first, found] = timed(() => m.getUserByEmail(email));
    const warmLast = [];
    const warmMiss = [];
    for (let i = 0; i < count; i++) {
      warmLast.push(timed(() => m.getUserByEmail(email.toUpperCase()))[0]);
      warmMiss.push(timed(() => m.getUserByEmail('nobody@example.pl'))[0]);
    }
    return { first, foundId: found && found.id, warmLast, warmMiss };
  }, { email: lastEmail, count: runs });
}

// Long tasks of the page's main thread from its start, kept in `window.benchLongTasks`.
function recordLongTasks() {
  window.benchLongTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.benchLongTasks.push({ start: entry.startTime, duration: entry.duration });
  }).observe({ type: 'longtask', buffered: true });
}

// The longest long task (ms) that started at or after `since`, 0 when none did.
function longestTaskSince(page, since) {
  return page.evaluate((from) => window.benchLongTasks
    .filter((task) => task.start >= from).reduce((longest, task) => Math.max(longest, task.duration), 0), since);
}

// Presses "Zaloguj" and resolves with the milliseconds until the profile shows.
function timeSignIn(page, email) {
  return page.evaluate((login) => new Promise((resolve) => {
    document.getElementById('loginUser').value = login.email;
    document.getElementById('loginPass').value = login.password;
    const start = performance.now();
    document.getElementById('loginBtn').click();
    const poll = () => {
      if (document.getElementById('appArea').style.display === 'block') resolve({ start, ms: performance.now() - start });
      else requestAnimationFrame(poll);
    };
    poll();
  }), { email, password: BENCH_PASSWORD });
}

// The renderer's main-thread task time (ms), from the DevTools performance metrics.
async function mainThreadMs(session) {
  const { metrics } = await session.send('Performance.getMetrics');
  return metrics.find((metric) => metric.name === 'TaskDuration').value * 1000;
}

// Loads the page over `users` users, waits `settleMs`, signs in, and revalidates.
async function measureAtScale(browser, store, site, users, settleMs, seededText) {
  const page = await browser.newPage();
  await page.addInitScript(recordLongTasks);
  const session = await page.context().newCDPSession(page);
  await session.send('Performance.enable');
  await page.goto(site.url, { waitUntil: 'load' });
  await waitInModules(page, (m, n) => m.accountDoc && Object.keys(m.accountDoc).length >= n && m.gifsLoaded, users, { timeout: 120_000 });
  const installedAt = await page.evaluate(() => performance.now());
  await page.waitForTimeout(settleMs);
  const loadLongest = await longestTaskSince(page, 0);

  const decryptedAtPress = await inModules(page, (m) => m.lowerEmailByCipher.size);
  const signIn = await timeSignIn(page, `user.${users - 1}@example.pl`);
  await page.waitForTimeout(1000); // the sign-in's own save runs behind the profile
  const signInLongest = await longestTaskSince(page, signIn.start);
  // The unchanged revalidations are timed once the e-mails are all decrypted ahead, whose
  // slices would otherwise count as their main-thread time.
  await waitInModules(page, (m, n) => m.lowerEmailByCipher.size >= n, users, { timeout: 300_000, polling: 500 });
  const allDecryptedAt = await page.evaluate(() => performance.now());
  await inModules(page, (m) => { m.stopRepositoryWatch(); });
  const revalidations = 20;
  const before = await mainThreadMs(session);
  await inModules(page, async (m, count) => {
    for (let i = 0; i < count; i++) await m.loadData();
  }, revalidations);
  const unchangedMs = (await mainThreadMs(session) - before) / revalidations;

  const digestStart = await inModules(page, async (m) => {
    const start = performance.now();
    await m.derivePasswordDigest('bench-password-2');
    return start;
  });
  await page.waitForTimeout(200);
  const digestLongest = await longestTaskSince(page, digestStart);


  // Another page's save: the signed-in user online (as stored by the sign-in) and one more.
  const stored = JSON.parse(seededText);
  stored['PLX-' + (100000 + users - 1)].status = 'online';
  stored['PLX-100000'].status = 'online';
  await store.seed('kwverify.json', JSON.stringify(stored, null, 2), 'another page');
  const changed = await inModules(page, async (m) => {
    const start = performance.now();
    const installed = await m.loadData();
    return { start, ms: performance.now() - start, installed, status: m.getUserById('PLX-100000').status, worker: m.listFilesInWorker() };
  });
  await page.waitForTimeout(500);
  const changedLongest = await longestTaskSince(page, changed.start);
  await page.close();
  return { loadLongest, unchangedMs, digestLongest, signIn, signInLongest, changed, changedLongest, decryptedAtPress, decryptMs: allDecryptedAt - installedAt };
}

runBenchmark(async ({ store, site, browser }) => {
  const users = option('users', 10000);
  const digests = option('digests', 5);
  const page = await browser.newPage();
  await openLoaded(page, site.url);
  const digest = await timeDigests(page, digests);
  console.log(`PBKDF2-HMAC-SHA-256, ${digest.iterations} iterations, one digest: ${summary(digest.times)}`);

  const seededText = await buildDocument(page, users);
  await store.seed('kwverify.json', seededText, 'bench accounts');
  await openLoaded(page, site.url);
  const lookups = await timeLookups(page, `user.${users - 1}@example.pl`, WARM_RUNS);
  console.log(`getUserByEmail over ${users} users with encrypted e-mails (last record, found ${lookups.foundId}):`);
  console.log(`  first look-up after load: ${lookups.first.toFixed(1)} ms`);
  console.log(`  warm, last record:        ${summary(lookups.warmLast)}`);
  console.log(`  warm, no such e-mail:     ${summary(lookups.warmMiss)}`);

  const settleMs = option('settle-ms', 2000);
  const scale = await measureAtScale(browser, store, site, users, settleMs, seededText);
  console.log(`Over ${users} users (sign-in pressed ${settleMs} ms after the document was installed):`);
  console.log(`  longest main-thread task during load:         ${scale.loadLongest.toFixed(0)} ms`);
  console.log(`  e-mails decrypted ahead when "Zaloguj" was pressed: ${scale.decryptedAtPress} of ${users}; all ${(scale.decryptMs / 1000).toFixed(1)} s after install`);
  console.log(`  sign-in, click on "Zaloguj" to the profile:   ${scale.signIn.ms.toFixed(0)} ms`);
  console.log(`  longest main-thread task during sign-in:      ${scale.signInLongest.toFixed(0)} ms (during one password digest alone: ${scale.digestLongest.toFixed(0)} ms)`);
  console.log(`  revalidation bringing one changed record:     ${scale.changed.ms.toFixed(0)} ms in all, installed ${scale.changed.installed} (${scale.changed.status}, worker ${scale.changed.worker}); longest task ${scale.changedLongest.toFixed(0)} ms`);
  console.log(`  unchanged revalidation, main-thread time:     ${scale.unchangedMs.toFixed(2)} ms each (20 runs, the account watch and chat timer stopped, the benchmark's own calls included)`);
  console.log(`  load average now: ${require('node:os').loadavg().map((load) => load.toFixed(2)).join(' ')}`);
});
