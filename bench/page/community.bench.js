#!/usr/bin/env node
'use strict';
// Many people at once, in headless Chromium against one local store: N people (one browser
// context each) sign in, then for T seconds add friends, make groups and add members to them,
// send into conversations (direct and group, so into shared shards) and add GIFs, interleaved
// at random. Prints the actions done, refused and failed; the changes lost (the final stored
// files checked against every action that reported success); action latency p50/p95; and the
// requests per person per minute with the share of them that were 304s. Then everybody stays
// signed in and idle: after a settling time the full reads (answers other than 304) of a
// while are counted per person per minute. Asserts nothing.
//
//   node bench/page/community.bench.js [--people N] [--seconds T] [--settle-seconds N] [--idle-seconds N]
//
// Needs a build (the site in build/site or PLOTNIX_SITE_DIR; the store in
// build/store/plotnix-store or PLOTNIX_STORE_BIN) and Debian's /usr/bin/chromium.
const os = require('node:os');
const { option, runBenchmark } = require('./lib/bench-run');
const { inModules, waitInModules } = require("../../tests/page/lib/in-page");

const PASSWORD = 'bench-password-1';
const CHAT_FILES = ['Chating.json', ...Array.from({ length: 19 }, (_, k) => `Chating${k + 2}.json`)];

function idOf(index) {
  return 'PLX-' + (200000 + index);
}

// The account document of `people` verified users sharing one password.
async function seedPeople(browser, store, site, people) {
  const page = await browser.newPage();
  await page.goto(site.url, { waitUntil: 'load' });
  const text = await inModules(page, async (m, { n, password }) => {
    const digest = await m.derivePasswordDigest(password);
    const doc = { _meta: { blockedEmails: [], gifReports: [], msgReports: [] }, _groups: {} };
    for (let i = 0; i < n; i++) {
      const id = 'PLX-' + (200000 + i);
      doc[id] = {
        id, nick: 'osoba' + i, email_enc: m.encryptField(`osoba.${i}@example.pl`), birth_enc: m.encryptField('2000-01-01'),
        password: digest, verified: true, verifyCode: null, friends: [], blockedUsers: [], groups: [],
        ownedGroups: [], moderatorGroups: [], status: 'offline', avatar: 'default', deleted: false,
        banned: false, createdAt: '2024-01-01T00:00:00.000Z',
      };
    }
    return JSON.stringify(doc, null, 2);
  }, { n: people, password: PASSWORD });
  await page.close();
  await store.seed('kwverify.json', text, 'bench people');
}

// Opens a page in its own context and signs in.
async function signedInPerson(browser, site, index) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(site.url, { waitUntil: 'load' });
  await waitInModules(page, (m) => m.gifsLoaded, null, { timeout: 120_000 });
  await inModules(page, async (m, { id, password }) => {
    document.getElementById('loginUser').value = id;
    document.getElementById('loginPass').value = password;
    await m.login();
  }, { id: idOf(index), password: PASSWORD });
  await waitInModules(page, (m) => m.currentUserId() !== null, null, { timeout: 60_000 });
  return { index, id: idOf(index), page, context };
}

function pick(list) {
  return list[Math.floor(Math.random() * list.length)];
}

// One random action of `person` in its page: { kind, outcome: "done" | "refused" | "failed",
// expect } where `expect` says what the stored files must hold when it was done.
async function randomAction(person, people, serial) {
  const others = Array.from({ length: people }, (_, i) => idOf(i)).filter((id) => id !== person.id);
  const roll = Math.random();
  const tag = `bench ${person.id} #${serial}`;
  if (roll < 0.2) {
    const target = pick(others);
    const result = await inModules(person.page, async (m, id) => {
      document.getElementById('friendInput').value = id;
      const done = await m.addFriendAction();
      return { done, status: document.getElementById('friendsStatus').textContent };
    }, target);
    return settle('friend', result, { friends: [person.id, target] });
  }
  if (roll < 0.3) {
    const result = await inModules(person.page, async (m, name) => {
      document.getElementById('groupName').value = name;
      const done = await m.createGroupAction();
      return { done, status: document.getElementById('groupsStatus').textContent, gid: m.selectedGroup() };
    }, tag);
    return settle('group', result, { member: [result.gid, person.id] });
  }
  if (roll < 0.45) {
    const target = pick(others);
    const result = await inModules(person.page, async (m, id) => {
      const owned = m.getUserById(m.currentUserId()).ownedGroups || [];
      if (owned.length === 0) return { skipped: true };
      m.selectGroup(owned[Math.floor(Math.random() * owned.length)]);
      document.getElementById('groupMemberInput').value = id;
      const done = await m.addGroupMemberAction();
      return { done, status: document.getElementById('groupsStatus').textContent, gid: m.selectedGroup() };
    }, target);
    if (result.skipped) return null;
    return settle('member', result, { member: [result.gid, target] });
  }
  if (roll < 0.9) {
    const result = await inModules(person.page, async (m, text) => {
      const me = m.getUserById(m.currentUserId());
      const targets = (me.friends || []).map((id) => ['user', id]).concat((me.groups || []).map((id) => ['group', id]));
      if (targets.length === 0) return { skipped: true };
      m.setChatTarget(...targets[Math.floor(Math.random() * targets.length)]);
      document.getElementById('chatText').value = text;
      const done = (await m.sendChatText()) === true;
      return { done, status: document.getElementById('chatStatus').textContent };
    }, tag);
    if (result.skipped) return null;
    return settle('send', result, { message: tag });
  }
  const result = await inModules(person.page, async (m, title) => {
    // As the GIF row does it: a file in the chooser, a title and a category, then the add.
    const bytes = Uint8Array.from(atob('R0lGODlhAQABAAAAACw='), (c) => c.charCodeAt(0));
    const chosen = new DataTransfer();
    chosen.items.add(new File([bytes], 'bench.gif', { type: 'image/gif' }));
    document.getElementById('gifFileInput').files = chosen.files;
    document.getElementById('gifTitleInput').value = title;
    document.getElementById('gifCategoryInput').value = 'bench';
    await m.uploadGif();
    const status = document.getElementById('gifUploadStatus').textContent;
    return { done: status === 'GIF dodany.', status: status };
  }, tag);
  return settle('gif', result, { gif: tag });
}

function settle(kind, result, expect) {
  const outcome = result.done ? 'done' : /^Błąd/.test(result.status) ? 'failed' : 'refused';
  return { kind, outcome, expect, status: result.status };
}

// Runs `person`'s actions until `deadline`, with short random pauses between them.
async function personLoop(person, people, deadline, log) {
  let serial = 0;
  while (Date.now() < deadline) {
    const start = Date.now();
    const action = await randomAction(person, people, ++serial);
    if (action) log.push({ ...action, ms: Date.now() - start });
    await person.page.waitForTimeout(Math.random() * 500);
  }
}

// The stored text of a file through the contents API (the blob endpoint for large files), or
// null when it is absent.
async function storedText(store, filePath) {
  const answer = await store.api('GET', store.contentsUrl(filePath));
  if (answer.status === 404) return null;
  const read = await answer.json();
  let content = read.content;
  if (read.encoding === 'none' && !content) {
    const blob = await store.api('GET', `${store.apiRoot}/repos/${store.owner}/${store.name}/git/blobs/${read.sha}`);
    content = (await blob.json()).content;
  }
  return Buffer.from(content.replace(/\n/g, ''), 'base64').toString('utf8');
}

// The successful actions whose effect is missing from the stored files.
async function lostChanges(store, log) {
  const accounts = JSON.parse(await storedText(store, 'kwverify.json'));
  const messages = new Set();
  for (const file of CHAT_FILES) {
    let list = [];
    try { list = JSON.parse(await storedText(store, file)); } catch (error) { /* absent */ }
    if (!Array.isArray(list)) list = [];
    for (const record of list) if (record && typeof record.text === 'string') messages.add(record.text);
  }
  let gifs = [];
  try { gifs = JSON.parse(await storedText(store, 'gifs/gifs.json')); } catch (error) { /* absent */ }
  if (!Array.isArray(gifs)) gifs = [];
  const gifTitles = new Set(gifs.map((g) => g && g.title));
  const holds = ({ expect }) => {
    if (expect.friends) {
      const [a, b] = expect.friends;
      return accounts[a].friends.includes(b) && accounts[b].friends.includes(a);
    }
    if (expect.member) {
      const [gid, id] = expect.member;
      const group = accounts._groups[gid];
      return Boolean(group) && group.members.includes(id) && accounts[id].groups.includes(gid);
    }
    if (expect.message) return messages.has(expect.message);
    return gifTitles.has(expect.gif);
  };
  return log.filter((action) => action.outcome === 'done' && !holds(action));
}

function statusesOf(requests, path) {
  return [...new Set(requests.filter((request) => request.path === path).map((request) => request.status))].join('/');
}

function percentile(sorted, share) {
  return sorted.length === 0 ? 0 : sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * share))];
}

runBenchmark(async ({ store, site, browser }) => {
  const people = option('people', 8);
  const seconds = option('seconds', 60);
  await seedPeople(browser, store, site, people);
  const persons = [];
  for (let i = 0; i < people; i++) persons.push(await signedInPerson(browser, site, i));
  const logged = (await store.requests()).length; // the store logs its latest 10,000 requests

  const log = [];
  const deadline = Date.now() + seconds * 1000;
  await Promise.all(persons.map((person) => personLoop(person, people, deadline, log)));
  const requests = (await store.requests()).slice(logged);
  const lost = await lostChanges(store, log);
  // Idle is counted once every page has caught up with the others' last actions.
  const idleSeconds = option('idle-seconds', 30);
  await new Promise((resolve) => setTimeout(resolve, option('settle-seconds', 10) * 1000));
  const idleFrom = (await store.requests()).length;
  await new Promise((resolve) => setTimeout(resolve, idleSeconds * 1000));
  const idleReads = (await store.requests()).slice(idleFrom).filter((request) => request.method === 'GET' && !request.notModified);
  for (const person of persons) await person.context.close();

  const count = (outcome) => log.filter((action) => action.outcome === outcome).length;
  const latencies = log.map((action) => action.ms).sort((a, b) => a - b);
  const kinds = {};
  for (const action of log) kinds[action.kind] = (kinds[action.kind] || 0) + 1;
  console.log(`${people} people for ${seconds} s: ${log.length} actions (${Object.entries(kinds).map(([k, n]) => `${k} ${n}`).join(', ')})`);
  console.log(`  done ${count('done')}, refused by a rule ${count('refused')}, failed ${count('failed')}`);
  for (const action of log.filter((a) => a.outcome === 'failed').slice(0, 5)) console.log(`    failed ${action.kind}: ${action.status}`);
  console.log(`  changes lost: ${lost.length}`);
  for (const action of lost.slice(0, 5)) console.log(`    lost ${action.kind}: ${JSON.stringify(action.expect)}`);
  console.log(`  action latency: p50 ${percentile(latencies, 0.5)} ms, p95 ${percentile(latencies, 0.95)} ms`);
  const perMinute = requests.length / people / (seconds / 60);
  const notModified = requests.filter((request) => request.notModified).length;
  console.log(`  requests per person per minute: ${perMinute.toFixed(1)}, of them 304: ${(100 * notModified / Math.max(1, requests.length)).toFixed(0)}%`);
  console.log(`  idle, signed in, for ${idleSeconds} s: ${(idleReads.length / people / (idleSeconds / 60)).toFixed(1)} full reads per person per minute`);
  const idleByPath = {};
  for (const request of idleReads) idleByPath[request.path] = (idleByPath[request.path] || 0) + 1;
  console.log(`    of them: ${Object.entries(idleByPath).sort((a, b) => b[1] - a[1]).slice(0, 8).map(([p, n]) => `${p} ${n} (${statusesOf(idleReads, p)})`).join(', ')}`);
  console.log(`  load average now: ${os.loadavg().map((load) => load.toFixed(2)).join(' ')}`);
});
