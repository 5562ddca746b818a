#!/usr/bin/env node
'use strict';
// What one signed-in person costs of the community's budget with the hosted service, and how
// soon they see others' messages: one person with 12 friends (all online) and 3 groups, every
// chat shard present, in headless Chromium against a local store with the hosted limits, in
// real time. Prints each figure beside its goal; asserts nothing.
//
// - reads a minute, idle: on the profile view in a quiet community, with a conversation open,
//   and with the window hidden (as a minimised window is to the page), each over a short window
//   scaled to a minute; with the preflights (OPTIONS) per read and the longest time between
//   two reads of the root listing (an unread mark waits for one);
// - another person's message in the open conversation: from the answer to that person's write
//   to the message drawn on this person's screen;
// - the unread mark of a conversation that is not open, on the profile view: in a quiet
//   community, and in a busy one where another page sends a message every few seconds into
//   other shards.
//
// The page's pace follows running averages of what its reads cost, and the sign-in's first
// reads (every conversation's shard) weigh on them for minutes. So the figures above are taken
// once the page has settled (`--settle-seconds` after the sign-in, default 480), and two more
// tell the first minutes: the reads of the first minute after the sign-in, and the delivery to
// a conversation opened at once by a page that has just signed in.
//
//   node bench/page/budget.bench.js [--settle-seconds N] [--window-seconds N] [--messages N] [--marks N]
//     [--busy-every-seconds N]
//
// Needs a build (the site in build/site or PLOTNIX_SITE_DIR; the store in
// build/store/plotnix-store or PLOTNIX_STORE_BIN) and Debian's /usr/bin/chromium.
const { SECRET_KEY, loadAverageText, option, runBenchmark } = require('./lib/bench-run');
const { goalTable, latencyText } = require('./lib/figures');
const { drawnMessages, markDelay, markKey, messageTag, recordShardWrites, sendText, unreadMarks, watchDrawnMessages, watchUnreadMarks } = require('./lib/message-timing');
const { signedInPerson } = require('./lib/signed-in-person');
const { seedEveryShard } = require('./lib/stored-files');
const { seedAccounts } = require('../../tests/page/lib/accounts');
const { shardFor, openConversation } = require('../../tests/page/lib/chat');
const { waitInModules } = require('../../tests/page/lib/in-page');
const { setWindowHidden } = require('../../tests/page/lib/window-visibility');

const PASSWORD = 'x';
const ME = 'PLX-100001';
const FRIENDS = Array.from({ length: 12 }, (_, k) => 'PLX-2000' + String(k + 10));
const GROUPS = ['GRP-300001', 'GRP-300002', 'GRP-300003'];
const OLA = FRIENDS[0];
// The conversations whose unread marks are timed, as the sender (Ola) opens them.
const MARKED = [{ kind: 'user', id: ME }, ...GROUPS.map((id) => ({ kind: 'group', id }))];
// The busy page's person and the friends it writes to.
const BUSY = 'PLX-900001';
const BUSY_FRIEND_COUNT = 6;
const MARK_TIMEOUT_MS = 120_000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Friends of the busy person whose conversations with it lie in shards other than those of the
// timed conversations, each in a shard of its own.
function busyFriends() {
  const taken = new Set([shardFor('user', ME, OLA), ...GROUPS.map((id) => shardFor('group', ME, id))]);
  const friends = [];
  for (let k = 0; friends.length < BUSY_FRIEND_COUNT; k++) {
    const id = 'PLX-9100' + String(k).padStart(2, '0');
    const shard = shardFor('user', BUSY, id);
    if (taken.has(shard)) continue;
    taken.add(shard);
    friends.push(id);
  }
  return friends;
}

async function seedCommunity(store) {
  const bystanders = busyFriends();
  await seedAccounts(store, SECRET_KEY, {
    users: [
      { id: ME, nick: 'Ja', password: PASSWORD, friends: FRIENDS, groups: GROUPS, ownedGroups: GROUPS },
      ...FRIENDS.map((id, k) => ({
        id, nick: k === 0 ? 'Ola' : 'Znajomy ' + k, password: PASSWORD, friends: [ME], groups: k === 0 ? GROUPS : [], status: 'online',
      })),
      { id: BUSY, nick: 'Gaduła', password: PASSWORD, friends: bystanders },
      ...bystanders.map((id) => ({ id, nick: 'Ktoś ' + id, friends: [BUSY] })),
    ],
    groups: Object.fromEntries(GROUPS.map((id, k) => [id, { id, name: 'Grupa ' + k, owner: ME, moderators: [], members: [ME, OLA] }])),
  });
  await seedEveryShard(store);
  return bystanders;
}

function person(browser, site, id) {
  return signedInPerson(browser, site, { id, password: PASSWORD, prepareContext: recordShardWrites });
}

// The label a chat list shows for a friend or a group: its ID in brackets.
function listLabel(id) {
  return `[${id}]`;
}

// The page's reads (GET) and preflights (OPTIONS) of the repository during `seconds`, while it
// is the only page open, looked at every second: `paths` tells them by file and answer,
// `listingGap` is the longest time between two reads of the root listing (or from the window's
// start or to its end).
async function readsDuring(store, seconds) {
  const requests = [];
  const listingTimes = [];
  const start = Date.now();
  let logged = (await store.requests()).length;
  while (Date.now() - start < seconds * 1000) {
    await sleep(1000);
    const log = await store.requests();
    const fresh = log.slice(logged).filter((request) => request.path.startsWith('/repos/'));
    logged = log.length;
    requests.push(...fresh);
    for (const request of fresh) if (request.method === 'GET' && request.path.endsWith('/contents/')) listingTimes.push(Date.now());
  }
  const times = [start, ...listingTimes, Date.now()];
  const reads = requests.filter((request) => request.method === 'GET');
  const byPath = {};
  for (const read of reads) {
    const name = `${read.path.replace(/^.*\/contents\//, '') || '(listing)'} ${read.notModified ? 304 : read.status}`;
    byPath[name] = (byPath[name] || 0) + 1;
  }
  return {
    reads: reads.length,
    preflights: requests.filter((request) => request.method === 'OPTIONS').length,
    perMinute: (reads.length * 60) / seconds,
    listingGap: Math.max(...times.slice(1).map((time, k) => time - times[k])) / 1000,
    paths: Object.entries(byPath).sort((a, b) => b[1] - a[1]).map(([name, n]) => `${name} ×${n}`).join(', '),
  };
}

let serial = 0;

// Ola sends `count` messages into the conversation both have open, a few seconds apart; the
// time from each write's answer to the message drawn on this person's screen.
async function deliveryDelays(me, ola, count) {
  await openConversation(ola.page, listLabel(ME));
  await watchDrawnMessages(me.page);
  const sent = [];
  for (let i = 0; i < count; i++) {
    await sleep(1000 + Math.random() * 2000);
    const tag = messageTag(++serial);
    sent.push({ tag, ...(await sendText(ola.page, `${tag} hej`)) });
  }
  await sleep(10_000);
  const drawn = await drawnMessages(me.page);
  const stored = sent.filter((message) => message.done && message.answerAt !== null);
  return {
    delays: stored.filter((message) => drawn[message.tag] !== undefined).map((message) => drawn[message.tag] - message.answerAt),
    missing: stored.filter((message) => drawn[message.tag] === undefined).length,
    failed: sent.length - stored.length,
  };
}

async function waitForMarkDelay(page, key, nth, answerAt) {
  for (const deadline = Date.now() + MARK_TIMEOUT_MS; Date.now() < deadline; await sleep(250)) {
    const delay = markDelay(await unreadMarks(page), key, nth, answerAt);
    if (delay !== null) return delay;
  }
  return null;
}

// This person on the profile view; Ola sends `count` messages in turn into their conversation
// and the three groups, each once the last one was marked and a random pause later: the time
// from each write's answer to the unread mark on this person's chat list.
async function markDelays(me, ola, count) {
  await me.page.getByRole('button', { name: 'Profil' }).click();
  await watchUnreadMarks(me.page);
  const nth = {};
  const result = { delays: [], missing: 0, failed: 0 };
  for (let i = 0; i < count; i++) {
    const conversation = MARKED[i % MARKED.length];
    await openConversation(ola.page, listLabel(conversation.id));
    await sleep(Math.random() * 4000);
    const tag = messageTag(++serial);
    const sent = await sendText(ola.page, `${tag} halo`);
    if (!sent.done || sent.answerAt === null) {
      result.failed += 1;
      continue;
    }
    const key = markKey(conversation, OLA);
    nth[key] = (nth[key] || 0) + 1;
    const delay = await waitForMarkDelay(me.page, key, nth[key], sent.answerAt);
    if (delay === null) result.missing += 1;
    else result.delays.push(delay);
  }
  return result;
}

// The busy page sends into its conversations in turn, one message every `everyMs`, until
// `stop.stopped`; resolves the number of messages stored.
async function keepSending(busy, friends, everyMs, stop) {
  let stored = 0;
  for (let i = 0; !stop.stopped; i++) {
    await openConversation(busy.page, listLabel(friends[i % friends.length]));
    if ((await sendText(busy.page, `gwar ${i}`)).done) stored += 1;
    await sleep(everyMs);
  }
  return stored;
}

function within(result, goalMs) {
  const worst = result.delays.length > 0 ? Math.max(...result.delays) : Infinity;
  return worst <= goalMs && result.missing === 0 && result.failed === 0 ? 'yes' : 'no';
}

function delayFigure(result) {
  const lost = [result.missing && `${result.missing} never shown`, result.failed && `${result.failed} not sent`].filter(Boolean);
  return latencyText(result.delays) + (lost.length > 0 ? `; ${lost.join(', ')}` : '');
}

function readsFigure(window) {
  return `${window.perMinute.toFixed(1)} reads a minute; listing gap ≤ ${window.listingGap.toFixed(0)} s`;
}

runBenchmark(async ({ store, site, browser }) => {
  const windowSeconds = option('window-seconds', 60);
  const settleSeconds = option('settle-seconds', 480);
  const bystanders = await seedCommunity(store);
  const me = await person(browser, site, ME);
  await waitInModules(me.page, (m) => m.unreadChecksEnded() > 0 && !m.repositoryWatchBusy(), null, { timeout: 60_000 });
  const signedInAt = Date.now();
  const firstMinute = await readsDuring(store, windowSeconds);
  await sleep(signedInAt + settleSeconds * 1000 - Date.now());

  const profile = await readsDuring(store, windowSeconds);
  await openConversation(me.page, listLabel(OLA));
  await sleep(3000);
  const conversation = await readsDuring(store, windowSeconds);
  await setWindowHidden(me.page, true);
  await sleep(3000);
  const hidden = await readsDuring(store, windowSeconds);
  await setWindowHidden(me.page, false);
  const idle = [profile, conversation, hidden];
  const reads = idle.reduce((sum, window) => sum + window.reads, 0);
  const preflights = idle.reduce((sum, window) => sum + window.preflights, 0);

  const ola = await person(browser, site, OLA);
  const delivery = await deliveryDelays(me, ola, option('messages', 20));
  const quietMarks = await markDelays(me, ola, option('marks', 8));

  const busy = await person(browser, site, BUSY);
  const stop = { stopped: false };
  const spentBefore = (await store.hook('GET', 'limits')).hour;
  const busyStart = Date.now();
  const sending = keepSending(busy, bystanders, option('busy-every-seconds', 3) * 1000, stop);
  await sleep(10_000);
  const busyMarks = await markDelays(me, ola, option('marks', 8));
  stop.stopped = true;
  const busyMessages = await sending;
  const busySeconds = (Date.now() - busyStart) / 1000;
  const spentAfter = (await store.hook('GET', 'limits')).hour;
  await busy.context.close();

  // The same person on a page that has just signed in, with Ola's conversation opened at once.
  await me.context.close();
  const fresh = await person(browser, site, ME);
  await openConversation(fresh.page, listLabel(OLA));
  const freshDelivery = await deliveryDelays(fresh, ola, option('messages', 20));

  console.log(`store: --hosted-limits (hosted budgets and windows); ${ME} with ${FRIENDS.length} friends (online) and ${GROUPS.length} groups, every shard present`);
  console.log(`idle windows of ${windowSeconds} s, scaled to a minute, from ${settleSeconds} s after the sign-in; reads by file and answer:`);
  for (const [name, window] of [['first minute after sign-in', firstMinute], ['profile', profile], ['conversation open', conversation], ['hidden', hidden]]) {
    console.log(`  ${name}: ${window.paths}`);
  }
  console.log(`busy community: ${busyMessages} messages in ${busySeconds.toFixed(0)} s from another page into ${bystanders.length} other shards; `
    + `the hourly budget spent meanwhile by the three pages: ${spentAfter.reset === spentBefore.reset ? spentAfter.used - spentBefore.used : 'a window ended'} requests`);
  console.log(goalTable([
    ['idle, profile view, quiet community', readsFigure(profile), '≤ 15', profile.perMinute <= 15 ? 'yes' : 'no'],
    ['idle, conversation open', readsFigure(conversation), '≤ 62', conversation.perMinute <= 62 ? 'yes' : 'no'],
    ['hidden window', readsFigure(hidden), '≤ 3', hidden.perMinute <= 3 ? 'yes' : 'no'],
    ["another person's message in an open conversation", delayFigure(delivery), 'shown within 1.5 s', within(delivery, 1500)],
    ['unread mark, quiet community', delayFigure(quietMarks), 'within 7 s', within(quietMarks, 7000)],
    ['unread mark, busy community', delayFigure(busyMarks), 'within 30 s', within(busyMarks, 30_000)],
    ['preflights', `${(preflights / Math.max(1, reads)).toFixed(2)} per read (${preflights} for ${reads} idle reads)`, 'as few as the browser allows', '-'],
    ['idle, profile view, first minute after sign-in', readsFigure(firstMinute), '≤ 15', firstMinute.perMinute <= 15 ? 'yes' : 'no'],
    ['message in a conversation opened at sign-in', delayFigure(freshDelivery), 'shown within 1.5 s', within(freshDelivery, 1500)],
  ]));
  console.log(`load average now: ${loadAverageText()}`);
});
