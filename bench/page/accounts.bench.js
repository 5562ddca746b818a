#!/usr/bin/env node
'use strict';
// What accounts cost in the page, in headless Chromium against a local store: one password
// digest at the page's iteration count (registration, and every sign-in), and the look-up by
// e-mail over an account document of many users with encrypted e-mails (first look-up after
// the page loaded, then warm). Prints figures; asserts nothing.
//
//   node bench/page/accounts.bench.js [--users N] [--digests N]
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

// An account document of `count` users, each e-mail encrypted by the page itself.
function buildDocument(page, count) {
  return inModules(page, (m, n) => {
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
    return JSON.stringify(doc, null, 2);
  }, count);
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

runBenchmark(async ({ store, site, browser }) => {
  const users = option('users', 10000);
  const digests = option('digests', 5);
  const page = await browser.newPage();
  await openLoaded(page, site.url);
  const digest = await timeDigests(page, digests);
  console.log(`PBKDF2-HMAC-SHA-256, ${digest.iterations} iterations, one digest: ${summary(digest.times)}`);

  await store.seed('kwverify.json', await buildDocument(page, users), 'bench accounts');
  await openLoaded(page, site.url);
  const lookups = await timeLookups(page, `user.${users - 1}@example.pl`, WARM_RUNS);
  console.log(`getUserByEmail over ${users} users with encrypted e-mails (last record, found ${lookups.foundId}):`);
  console.log(`  first look-up after load: ${lookups.first.toFixed(1)} ms`);
  console.log(`  warm, last record:        ${summary(lookups.warmLast)}`);
  console.log(`  warm, no such e-mail:     ${summary(lookups.warmMiss)}`);
});
