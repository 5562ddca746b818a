// The community benchmark's random actions: N people (one browser context each) sign in, then
// for T seconds add friends, make groups and add members to them, send into conversations
// (direct and group, so into shared shards) and add GIFs, interleaved at random. Prints the
// actions done, refused and failed; the changes lost (the final stored files checked against
// every action that reported success); action latency p50/p95; and the requests per person per
// minute with the share of them that were 304s. Then everybody stays signed in and idle: after
// a settling time the full reads (answers other than 304) of a while are counted per person per
// minute.
const { loadAverageText, option, runBenchmark } = require('./bench-run');
const { addFriend, addGif, outcomeOf } = require('./community-actions');
const { percentile } = require('./figures');
const { signedInPerson } = require('./signed-in-person');
const { lostChanges } = require('./stored-files');
const { inModules } = require('../../../tests/page/lib/in-page');

const PASSWORD = 'bench-password-1';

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

function pick(list) {
  return list[Math.floor(Math.random() * list.length)];
}

function settle(kind, result, expect) {
  return { kind, outcome: outcomeOf(result), expect, status: result.status };
}

// One random action of `person` in its page: { kind, outcome: "done" | "refused" | "failed",
// expect } where `expect` says what the stored files must hold when it was done.
async function randomAction(person, people, serial) {
  const others = Array.from({ length: people }, (_, i) => idOf(i)).filter((id) => id !== person.id);
  const roll = Math.random();
  const tag = `bench ${person.id} #${serial}`;
  if (roll < 0.2) {
    const target = pick(others);
    return settle('friend', await addFriend(person.page, target), { friends: [person.id, target] });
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
      const [kind, id] = targets[Math.floor(Math.random() * targets.length)];
      m.setChatTarget(kind, id);
      document.getElementById('chatText').value = text;
      const done = (await m.sendChatText()) === true;
      return { done, status: document.getElementById('chatStatus').textContent, to: kind === 'user' ? id : null };
    }, tag);
    if (result.skipped) return null;
    return settle('send', result, { message: tag, direct: result.to ? { from: person.id, to: result.to } : undefined });
  }
  return settle('gif', await addGif(person.page, tag), { gif: tag });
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

function statusesOf(requests, path) {
  return [...new Set(requests.filter((request) => request.path === path).map((request) => request.status))].join('/');
}

function runRandomActions() {
  runBenchmark(async ({ store, site, browser }) => {
    const people = option('people', 8);
    const seconds = option('seconds', 60);
    await seedPeople(browser, store, site, people);
    const persons = [];
    for (let i = 0; i < people; i++) persons.push(await signedInPerson(browser, site, { id: idOf(i), password: PASSWORD }));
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
    console.log(`  load average now: ${loadAverageText()}`);
  });
}

module.exports = { runRandomActions };
