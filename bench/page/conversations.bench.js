#!/usr/bin/env node
'use strict';
// The chat timer's tick on a large shard, in headless Chromium against a real local store:
// main-thread time of a tick whose shard did not change and of a tick that brings one new
// message, beside the naive tick (read, decode and parse the whole shard, draw every message
// anew) measured the same way. Prints a table; asserts nothing.
//
//   node bench/page/conversations.bench.js [--messages N] [--open N] [--runs N]
//
// The store binary comes from PLOTNIX_STORE_BIN (default build/store/plotnix-store), the site
// from PLOTNIX_SITE_DIR (default build/site), the browser from PLOTNIX_CHROMIUM
// (default /usr/bin/chromium). Main-thread time is the CPU time of the renderer's main thread
// (ThreadTime of the Chrome DevTools Protocol's Performance.getMetrics) over a window in which
// the page runs one tick from a timer of its own, less that of an equal window in which it runs
// nothing. CPU time, unlike the duration of tasks, does not grow while other work on the
// machine holds the processor; the load average is printed beside the figures all the same.
const { SECRET_KEY, option, runBenchmark } = require('./lib/bench-run');
const { seedAccounts, signIn } = require('../../tests/page/lib/accounts');
const { messageRecord, seedShard, shardFor } = require('../../tests/page/lib/chat');
const { inModules, waitInModules } = require("../../tests/page/lib/in-page");

const ME = 'PLX-100001';
const PARTNER = 'PLX-100002';
const OTHERS = ['PLX-200001', 'PLX-200002', 'PLX-200003', 'PLX-200004', 'PLX-200005'];
const T0 = Date.UTC(2024, 0, 1);
const WINDOW_MS = 1500;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// `total` messages of one shard, every `total / open`-th one in the open conversation and the
// rest between other users, one second apart.
function shardMessages(total, open) {
  const every = Math.max(1, Math.floor(total / open));
  return Array.from({ length: total }, (_, i) => {
    const ours = i % every === 0;
    const [from, to] = ours ? (i % 2 ? [ME, PARTNER] : [PARTNER, ME]) : [OTHERS[i % 5], OTHERS[(i + 2) % 5]];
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

runBenchmark(async ({ store, site, browser }) => {
  const total = option('messages', 5000);
  const open = option('open', 500);
  const runs = option('runs', 20);
  const fileName = shardFor('user', ME, PARTNER);
  let messages = shardMessages(total, open);
  await seedAccounts(store, SECRET_KEY, {
    users: [{ id: ME, nick: 'Ala', password: 'x', friends: [PARTNER] }, { id: PARTNER, nick: 'Ola', password: 'x', friends: [ME] }, ...OTHERS.map((id) => ({ id }))],
  });
  await seedShard(store, fileName, messages);
  const shardBytes = Buffer.byteLength(JSON.stringify(messages, null, 2));

  const context = await browser.newContext();
  await context.grantPermissions(['notifications']);
  const page = await context.newPage();
  await page.goto(site.url);
  await waitInModules(page, (m) => m.gifsLoaded);
  await signIn(page, ME, 'x');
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

  let appended = 0;
  const appendOne = async () => {
    appended += 1;
    const i = total + appended;
    messages = [...messages, messageRecord({
      id: `MSG-${T0 + i * 1000}-${i % 9999}`, from: PARTNER, to: ME, text: `Nowa wiadomość ${appended}`,
      time: new Date(T0 + i * 1000).toISOString(),
    })];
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
});
