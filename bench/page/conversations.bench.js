#!/usr/bin/env node
'use strict';
// The chat timer's tick on a large shard, in headless Chromium against a real local store:
// main-thread time of a tick whose shard did not change and of a tick that brings one new
// message, beside the naive tick (read, decode and parse the whole shard, draw every message
// anew) measured the same way. The open conversation's messages are signed and encrypted, as
// two people with keys write them. Then what the keys cost: the first drawing of a conversation
// of that many messages, encrypted against older plain records (time to drawn and main-thread
// time), and a sign-in at the page's iteration count (its PBKDF2 runs, the time to the profile
// and to the unwrapped keys). Prints tables; asserts nothing.
//
//   node bench/page/conversations.bench.js [--messages N] [--open N] [--runs N] [--draws N]
//
// The store binary comes from PLOTNIX_STORE_BIN (default build/store/plotnix-store), the site
// from PLOTNIX_SITE_DIR (default build/site), the browser from PLOTNIX_CHROMIUM
// (default /usr/bin/chromium). Main-thread time is the CPU time of the renderer's main thread
// (ThreadTime of the Chrome DevTools Protocol's Performance.getMetrics) over a window in which
// the page runs one tick from a timer of its own, less that of an equal window in which it runs
// nothing. CPU time, unlike the duration of tasks, does not grow while other work on the
// machine holds the processor; the load average is printed beside the figures all the same.
const { SECRET_KEY, option, runBenchmark } = require('./lib/bench-run');
const { ACCOUNT_PATH, pbkdf2Digest, seedAccounts, signIn } = require('../../tests/page/lib/accounts');
const { messageRecord, seedShard, shardFor } = require('../../tests/page/lib/chat');
const { inModules, waitInModules } = require("../../tests/page/lib/in-page");
const { countPbkdf2Runs, sealAsSender } = require('../../tests/page/lib/signed');

const ME = 'PLX-100001';
const PARTNER = 'PLX-100002';
const PLAIN = 'PLX-100003'; // never signs in: no keys, older plain records
const PAGE_ITERATIONS = 600000;
const OTHERS = ['PLX-200001', 'PLX-200002', 'PLX-200003', 'PLX-200004', 'PLX-200005'];
const T0 = Date.UTC(2024, 0, 1);
const WINDOW_MS = 1500;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// `total` messages of one shard, every `total / open`-th one in the conversation with `partner`
// and the rest between other users, one second apart.
function shardMessages(total, open, partner) {
  const every = Math.max(1, Math.floor(total / open));
  return Array.from({ length: total }, (_, i) => {
    const ours = i % every === 0;
    const [from, to] = ours ? (i % 2 ? [ME, partner] : [partner, ME]) : [OTHERS[i % 5], OTHERS[(i + 2) % 5]];
    return messageRecord({
      id: `MSG-${T0 + i * 1000}-${i % 9999}`, from, to,
      text: `Wiadomość numer ${i} – zażółć gęślą jaźń, do zobaczenia jutro o ósmej`,
      time: new Date(T0 + i * 1000).toISOString(),
    });
  });
}

// In the page: the naive tick, as a page that re-reads and redraws everything would do it.
function installNaiveTick(m) {
  window.naiveTick = async (fileName) => {
    const read = await m.contentsRead(fileName, m.chatReadError);
    const shard = JSON.parse(m.b64DecodeUnicode(read.content));
    const messages = m.openConversationMessages(shard);
    m.drawMessagesAnew(document.getElementById("chatMessages"), messages);
    messages.forEach((message) => m.showChatNotification(message.record));
  };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

// A signed-in window of its own for `id`, counting its PBKDF2 runs.
async function signedInWindow(browser, site, id) {
  const context = await browser.newContext();
  await context.grantPermissions(['notifications']);
  await context.addInitScript(countPbkdf2Runs);
  const page = await context.newPage();
  await page.goto(site.url);
  await waitInModules(page, (m) => m.gifsLoaded);
  await signIn(page, id, 'x');
  await inModules(page, (m) => m.awaitSessionIdentity());
  return { context, page };
}

// The records, each sealed (signed, and encrypted to the other side) by its sender's window.
async function sealedByTheirSenders(windows, records) {
  const sealed = [];
  for (let i = 0; i < records.length; i += 100) {
    const chunk = records.slice(i, i + 100);
    const bySender = await Promise.all(chunk.map((record) => sealAsSender(windows[record.from], [record]).then(([one]) => one)));
    sealed.push(...bySender);
  }
  return sealed;
}

// One sign-in pressed in a fresh page: its PBKDF2 runs and the times from the click to the
// profile and to the session's keys.
async function measureSignIn(page, site, id) {
  await page.goto(site.url);
  await waitInModules(page, (m) => m.gifsLoaded);
  await page.locator('#loginUser').fill(id);
  await page.locator('#loginPass').fill('x');
  return page.evaluate(async () => {
    const shown = new Promise((resolve) => {
      const area = document.getElementById('appArea');
      new MutationObserver(() => { if (area.style.display === 'block') resolve(performance.now()); }).observe(area, { attributes: true });
    });
    window.pbkdf2Runs = 0;
    const start = performance.now();
    document.getElementById('loginBtn').click();
    const profile = (await shown) - start;
    const modules = await import('/js/accounts/session-keys.js');
    const identity = await modules.awaitSessionIdentity();
    return { runs: window.pbkdf2Runs, profile, keys: performance.now() - start, unwrapped: identity !== null };
  });
}

runBenchmark(async ({ store, site, browser }) => {
  const total = option('messages', 5000);
  const open = option('open', 500);
  const runs = option('runs', 20);
  const draws = option('draws', 10);
  const fileName = shardFor('user', ME, PARTNER);
  const plainFile = shardFor('user', ME, PLAIN);
  const doc = await seedAccounts(store, SECRET_KEY, {
    users: [
      { id: ME, nick: 'Ala', password: 'x', friends: [PARTNER, PLAIN] }, { id: PARTNER, nick: 'Ola', password: 'x', friends: [ME] },
      { id: PLAIN, nick: 'Ela', password: 'x', friends: [ME] }, ...OTHERS.map((id) => ({ id })),
    ],
  });
  // The signed-in user's digest at the page's own iteration count, for the sign-in figures.
  doc[ME].password = pbkdf2Digest('x', PAGE_ITERATIONS);
  await store.seed(ACCOUNT_PATH, JSON.stringify(doc, null, 2));

  // Both people sign in (their keys are made), pin each other's keys and seal the conversation.
  const partner = await signedInWindow(browser, site, PARTNER);
  const { context, page } = await signedInWindow(browser, site, ME);
  const firstSignInRuns = await page.evaluate(() => window.pbkdf2Runs);
  for (const each of [page, partner.page]) await inModules(each, (m) => m.loadData());
  const windows = { [ME]: page, [PARTNER]: partner.page };
  let messages = shardMessages(total, open, PARTNER);
  const sealedOpen = await sealedByTheirSenders(windows, messages.filter((msg) => msg.to === ME || msg.from === ME));
  let next = 0;
  messages = messages.map((msg) => (msg.to === ME || msg.from === ME ? sealedOpen[next++] : msg));
  // The plain conversation in a shard of the same size (or in the same shard).
  const plainMessages = shardMessages(total, open, PLAIN);
  if (plainFile === fileName) messages = [...messages, ...plainMessages.filter((msg) => msg.to === ME || msg.from === ME)];
  else await seedShard(store, plainFile, plainMessages);
  await seedShard(store, fileName, messages);
  const shardBytes = Buffer.byteLength(JSON.stringify(messages, null, 2));
  // The new messages of the ticks below, sealed ahead by the partner.
  const appended = await sealedByTheirSenders(windows, Array.from({ length: runs }, (_, k) => {
    const i = total + k + 1;
    return messageRecord({ id: `MSG-${T0 + i * 1000}-${i % 9999}`, from: PARTNER, to: ME, text: `Nowa wiadomość ${k + 1}`, time: new Date(T0 + i * 1000).toISOString() });
  }));

  await page.getByRole('button', { name: 'Czat' }).click();
  await page.locator('#chatFriendsList .list-item', { hasText: 'Ola' }).click();
  await page.waitForFunction((open) => document.querySelectorAll('#chatMessages .msg').length === open, open);
  // Ticks come from the bench from now on; each call returns once its redraw is done.
  await inModules(page, (m) => {
    m.stopRepositoryWatch();
    window.benchTick = () => m.refreshChatView(true);
  });
  await inModules(page, installNaiveTick);
  await page.evaluate(() => benchTick());

  // A measurement: the renderer's main-thread time over a window in which the page runs one
  // tick from a timer of its own, less that of an equal window in which it runs nothing.
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const mainThreadMs = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    return metrics.find((m) => m.name === 'ThreadTime').value * 1000;
  };
  const windowOf = async (expression) => {
    await page.evaluate('window.benchDone = false');
    const before = await mainThreadMs();
    await page.evaluate(`setTimeout(async () => { await (${expression}); window.benchDone = true; }, 20)`);
    await sleep(WINDOW_MS);
    while (!(await page.evaluate('window.benchDone'))) await sleep(WINDOW_MS / 4); // a slow machine
    return (await mainThreadMs()) - before;
  };
  const idle = [];

  let appendedCount = 0;
  const appendOne = async () => {
    messages = [...messages, appended[appendedCount % appended.length]];
    appendedCount += 1;
    await seedShard(store, fileName, messages);
  };
  const series = async (expression, change) => {
    const times = [];
    for (let i = 0; i < runs; i++) {
      if (change) await change();
      const empty = await windowOf('undefined');
      idle.push(empty);
      times.push(Math.max(0, (await windowOf(expression)) - empty));
    }
    return times;
  };

  await store.reset();
  const unchanged = await series('benchTick()');
  const unchangedReads = (await store.requests()).filter((r) => r.method === 'GET');
  const oneNew = await series('benchTick()', appendOne);
  const drawn = await page.evaluate(() => document.querySelectorAll('#chatMessages .msg').length);
  const naiveUnchanged = await series(`naiveTick(${JSON.stringify(fileName)})`);
  const naiveOneNew = await series(`naiveTick(${JSON.stringify(fileName)})`, appendOne);

  const row = (label, times, naive) => ({
    tick: label,
    'median ms': median(times).toFixed(2),
    'p90 ms': quantile(times, 0.9).toFixed(2),
    'naive median ms': median(naive).toFixed(2),
    'naive p90 ms': quantile(naive, 0.9).toFixed(2),
  });
  console.log(`Chat timer tick, main-thread CPU time: ${WINDOW_MS} ms around one tick, less a window without it `
    + `(median ${median(idle).toFixed(2)} ms)`);
  console.log(`shard ${fileName}: ${total} messages, ${shardBytes} bytes, ${open} in the open conversation; ${runs} ticks per case`);
  console.table([row('shard unchanged', unchanged, naiveUnchanged), row('one new message', oneNew, naiveOneNew)]);
  const notModified = unchangedReads.filter((r) => r.notModified).length;
  console.log(`unchanged ticks: ${notModified} of ${unchangedReads.length} reads answered 304`);
  console.log(`after the ticks with new messages: ${drawn} messages drawn (expected ${open + runs})`);

  // The first drawing of a conversation in a page: its records are new objects (as after a
  // reload), so every signature is verified and every text decrypted again.
  await inModules(page, (m) => {
    window.benchFreshRecords = (shard) => { m.chatData[shard] = structuredClone(m.chatData[shard]); };
    window.benchDrawFresh = async (type, id) => {
      m.setChatTarget(type, id);
      const start = performance.now();
      await m.refreshChatView(false);
      window.benchDrawnMs = performance.now() - start;
    };
  });
  await inModules(page, (m, shard) => m.loadChatFile(shard, true), plainFile);
  await page.evaluate(() => benchDrawFresh('user', 'PLX-100003'));
  const drawTimes = { plain: [], encrypted: [], plainThread: [], encryptedThread: [] };
  for (let i = 0; i < draws; i++) {
    for (const [kind, id, shard] of [['plain', PLAIN, plainFile], ['encrypted', PARTNER, fileName]]) {
      await page.evaluate((name) => benchFreshRecords(name), shard);
      const thread = await windowOf(`benchDrawFresh('user', ${JSON.stringify(id)})`);
      drawTimes[kind].push(await page.evaluate(() => window.benchDrawnMs));
      drawTimes[kind + 'Thread'].push(thread);
    }
  }
  const locks = await page.evaluate(() => document.querySelectorAll('#chatMessages .trust-lock').length);
  console.log(`First drawing of a conversation of ${open} messages (${draws} runs each; records new to the page): `
    + `${locks} drawn with a lock in the encrypted one`);
  console.table([
    { conversation: 'older plain records', 'to drawn median ms': median(drawTimes.plain).toFixed(1), 'p90 ms': quantile(drawTimes.plain, 0.9).toFixed(1), 'main-thread median ms': median(drawTimes.plainThread).toFixed(1) },
    { conversation: 'signed and encrypted', 'to drawn median ms': median(drawTimes.encrypted).toFixed(1), 'p90 ms': quantile(drawTimes.encrypted, 0.9).toFixed(1), 'main-thread median ms': median(drawTimes.encryptedThread).toFixed(1) },
  ]);
  console.log(`encrypted minus plain, medians: ${(median(drawTimes.encrypted) - median(drawTimes.plain)).toFixed(1)} ms to drawn, `
    + `${(median(drawTimes.encryptedThread) - median(drawTimes.plainThread)).toFixed(1)} ms of main thread`);

  // Sign-ins at the page's iteration count: the first made the keys, the later ones unwrap them.
  const signIns = [];
  for (let i = 0; i < 3; i++) signIns.push(await measureSignIn(page, site, ME));
  console.log(`Sign-in with ${PAGE_ITERATIONS} PBKDF2 iterations: the first (keys made) ran ${firstSignInRuns} PBKDF2 run(s)`);
  console.table(signIns.map((signIn, i) => ({
    'later sign-in': i + 1, 'PBKDF2 runs': signIn.runs, 'to profile ms': signIn.profile.toFixed(0),
    'to unwrapped keys ms': signIn.keys.toFixed(0), unwrapped: signIn.unwrapped,
  })));
  await partner.context.close();
});
