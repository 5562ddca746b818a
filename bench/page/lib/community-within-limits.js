// The community benchmark within the hosted limits: a community of N people signed in at once
// (a browser context each) against a store that enforces the hosted service's limits, with the
// hour scaled to the run. A few of them chat at the busiest pace the hourly write budget
// allows, with an occasional friend add and GIF add; the others idle on a spread of views
// (lib/community-plan.js). The run starts as a fresh hourly window does, once the window the
// sign-ins spent from has ended. Prints each budget's use against its limit, the refusals by
// the limits, the delivery of messages to open conversations and the unread marks of the
// others, failed and lost actions, and the preflights.
const { SECRET_KEY, loadAverageText, option, runBenchmark } = require('./bench-run');
const { addFriend, addGif, outcomeOf } = require('./community-actions');
const { VIEWS, communityPlan, timetable } = require('./community-plan');
const { goalTable, latencyText, percentile } = require('./figures');
const { drawnMessages, markDelay, markKey, messageTag, recordShardWrites, sendText, unreadMarks, watchDrawnMessages, watchUnreadMarks } = require('./message-timing');
const { signedInPerson } = require('./signed-in-person');
const { CHAT_FILES, lostChanges, seedEveryShard } = require('./stored-files');
const { HOSTED, LimitsSampler, budgetLines, budgetUse, countedByKind, hourlyTimeline, refusalsText, scaledLimitArgs, scaledLimitsText } = require('./store-budget');
const { seedAccounts } = require('../../../tests/page/lib/accounts');
const { openConversation } = require('../../../tests/page/lib/chat');
const { setWindowHidden } = require('../../../tests/page/lib/window-visibility');

const PASSWORD = 'x';
const REQUEST_LOG_SIZE = 10_000; // the store's request log keeps its latest 10,000 requests
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, Math.max(0, ms)));

async function seedCommunity(store, plan) {
  await seedAccounts(store, SECRET_KEY, {
    users: plan.persons.map((person) => ({
      id: person.id, nick: person.nick, password: PASSWORD, friends: person.friends, groups: person.groups,
      ownedGroups: person.groups.filter((gid) => plan.groups[gid].owner === person.id),
    })),
    groups: plan.groups,
  });
  await seedEveryShard(store);
}

// The chat list's label of a conversation as `person` sees it: the other member's or the
// group's ID in brackets.
function conversationLabel(conversation, person) {
  return `[${conversation.kind === 'group' ? conversation.id : conversation.members.find((id) => id !== person.id)}]`;
}

// Shows `conversation` in the person's chat view unless it shows already; every switch is noted
// with its time, so that a message counts as delivered only to those who had it open.
async function showConversation(person, conversation) {
  if (person.opens.length > 0 && person.opens[person.opens.length - 1].key === conversation.key) return;
  person.opens.push({ at: Date.now(), key: conversation.key });
  await openConversation(person.page, conversationLabel(conversation, person));
}

// Puts an idle person into their view; the active ones open the group they chat in.
async function takeView(person, plan) {
  const group = plan.conversations.find((c) => c.kind === 'group');
  if (person.active || person.view === 'conversation') return showConversation(person, group);
  if (person.view === 'friends') return person.page.getByRole('button', { name: 'Znajomi / Blokowani' }).click();
  await person.page.getByRole('button', { name: 'Profil' }).click();
  if (person.view === 'hidden') await setWindowHidden(person.page, true);
}

// A direct message's sender and receiver, which find it among the encrypted records.
function directOf(conversation, sender) {
  return conversation.kind === 'user' ? { from: sender, to: conversation.members.find((id) => id !== sender) } : undefined;
}

async function perform(person, action, log) {
  if (action.kind === 'send') {
    await showConversation(person, action.conversation);
    const tag = messageTag(action.serial);
    const text = `${tag} wiadomość ${action.serial}`;
    const result = await sendText(person.page, text);
    log.push({ ...action, sender: person.id, tag, outcome: outcomeOf(result), status: result.status, answerAt: result.answerAt, expect: { message: text, direct: directOf(action.conversation, person.id) } });
  } else if (action.kind === 'friend') {
    const result = await addFriend(person.page, action.friend);
    log.push({ ...action, outcome: outcomeOf(result), status: result.status, expect: { friends: [person.id, action.friend] } });
  } else {
    const result = await addGif(person.page, action.title);
    log.push({ ...action, outcome: outcomeOf(result), status: result.status, expect: { gif: action.title } });
  }
}

// Runs the timetable from `start`: each action at its time, one after another per person.
async function runTimetable(actions, byId, start, log) {
  const queues = new Map();
  await Promise.all(actions.map(async (action) => {
    await sleep(start + action.at - Date.now());
    const person = byId.get(action.sender);
    const next = (queues.get(person) || Promise.resolve()).then(() => perform(person, action, log));
    queues.set(person, next);
    await next;
  }));
}

// The end of the time `person` had the conversation `key` open in sight from `at` on, or null
// when it was not open then.
function openUntil(person, key, at) {
  let until = null;
  for (let k = person.opens.length - 1; k >= 0; k--) {
    if (person.opens[k].at <= at) {
      if (person.opens[k].key === key && person.view !== 'hidden') until = k + 1 < person.opens.length ? person.opens[k + 1].at : Infinity;
      break;
    }
  }
  return until;
}

// Every stored message against every other member: delivery to those who had its conversation
// open (from the write's answer to the message drawn), the unread mark for the idle ones who
// had not (from the answer to the mark showing it), by their view.
function whatReceiversSaw(log, byId) {
  const sent = log.filter((action) => action.kind === 'send' && action.outcome === 'done' && action.answerAt !== null)
    .sort((a, b) => a.answerAt - b.answerAt);
  const delivery = { delays: [], missing: 0, left: 0 };
  const marks = Object.fromEntries(VIEWS.map((view) => [view, { delays: [], missing: 0 }]));
  const nth = new Map();
  for (const message of sent) {
    for (const id of message.conversation.members) {
      if (id === message.sender) continue;
      const receiver = byId.get(id);
      const key = `${id} ${markKey(message.conversation, message.sender)}`;
      nth.set(key, (nth.get(key) || 0) + 1);
      const until = openUntil(receiver, message.conversation.key, message.answerAt);
      if (until !== null) {
        const drawnAt = receiver.drawn[message.tag];
        if (drawnAt !== undefined && drawnAt <= until) delivery.delays.push(drawnAt - message.answerAt);
        else if (until === Infinity) delivery.missing += 1;
        else delivery.left += 1;
      } else if (!receiver.active) {
        const delay = markDelay(receiver.marks, markKey(message.conversation, message.sender), nth.get(key), message.answerAt);
        if (delay === null) marks[receiver.view].missing += 1;
        else marks[receiver.view].delays.push(delay);
      }
    }
  }
  return { delivery, marks };
}

function countBy(list, name) {
  const counts = {};
  for (const item of list) counts[item[name]] = (counts[item[name]] || 0) + 1;
  return counts;
}

// Seeds the community, signs everyone in (one after another) and puts each into their view.
async function setUp({ store, site, browser }, plan) {
  await seedCommunity(store, plan);
  const start = Date.now();
  for (const person of plan.persons) {
    Object.assign(person, await signedInPerson(browser, site, { id: person.id, password: PASSWORD, prepareContext: recordShardWrites }));
    person.opens = [];
  }
  for (const person of plan.persons) {
    await watchDrawnMessages(person.page);
    await takeView(person, plan);
  }
  for (const person of plan.persons) if (!person.active) await watchUnreadMarks(person.page);
  return (Date.now() - start) / 1000;
}

// Waits for the hourly window the seeds and sign-ins spent from to end, so that the run starts
// as a fresh window does; resolves the wait and the refusals met so far.
async function untilFreshWindow(store) {
  const limits = await store.hook('GET', 'limits');
  const waitMs = limits.hour.used > 0 ? Math.max(0, limits.hour.reset * 1000 + 1000 - Date.now()) : 0;
  await sleep(waitMs);
  return { waitSeconds: waitMs / 1000, refusals: limits.refusals };
}

// Runs the timetable with the limits sampled from its start to its end; then, once the pages
// had `settleSeconds` to catch up, takes what each page drew and marked.
async function runTimetableSampled(store, plan, settings) {
  await store.reset();
  const sampler = new LimitsSampler(store);
  await sampler.start();
  const start = Date.now();
  const log = [];
  await runTimetable(timetable(plan, settings), new Map(plan.persons.map((p) => [p.id, p])), start, log);
  await sleep(start + settings.minutes * 60_000 - Date.now());
  await sampler.stop();
  const requests = await store.requests();
  await sleep(settings.settleSeconds * 1000);
  for (const person of plan.persons) {
    person.drawn = await drawnMessages(person.page);
    person.marks = person.active ? {} : await unreadMarks(person.page);
  }
  return { samples: sampler.samples, log, requests };
}

const sum = (list) => list.reduce((total, n) => total + n, 0);

function printCommunity(plan, settings, hourSeconds) {
  const views = countBy(plan.persons.filter((p) => !p.active), 'view');
  const mean = (list) => sum(list) / list.length;
  console.log(scaledLimitsText(hourSeconds));
  console.log(`community: ${plan.persons.length} people, ${settings.active} active, ${plan.persons.length - settings.active} idle `
    + `(${VIEWS.map((view) => `${view} ${views[view] || 0}`).join(', ')}); on average ${mean(plan.persons.map((p) => p.friends.length)).toFixed(1)} friends `
    + `and ${mean(plan.persons.map((p) => p.groups.length)).toFixed(1)} groups each; all ${CHAT_FILES.length} shards present`);
}

function printRun({ samples, log, requests }, lost, plan, hourSeconds) {
  const use = budgetUse(samples, hourSeconds);
  const kinds = countBy(log, 'kind');
  const outcomes = countBy(log, 'outcome');
  const minutes = use.runSeconds / 60;
  const writes = (kinds.send || 0) + (kinds.friend || 0) + 2 * (kinds.gif || 0);
  console.log(`run: ${minutes.toFixed(1)} min: ${kinds.send || 0} messages (${((kinds.send || 0) / minutes).toFixed(1)} a minute), `
    + `${kinds.friend || 0} friend adds, ${kinds.gif || 0} GIF adds: ${writes} writes wanted, ${(writes / minutes).toFixed(1)} a minute `
    + `(the hour's ${HOSTED.writesPerHour} allow ${(HOSTED.writesPerHour / 60).toFixed(1)})`);
  console.log('budgets, used against the limit:');
  for (const line of budgetLines(use, hourSeconds)) console.log(`  ${line}`);
  console.log(`  the hourly window's count at each minute of the run: ${hourlyTimeline(samples)}`);
  console.log(`  counted requests by kind${requests.length >= REQUEST_LOG_SIZE ? ` (the store's last ${REQUEST_LOG_SIZE} requests)` : ''}: ${countedByKind(requests)}`);
  console.log(`refusals by the limits: ${refusalsText(use.refusals)}`);
  console.log(`actions: done ${outcomes.done || 0}, refused by a rule ${outcomes.refused || 0}, failed ${outcomes.failed || 0}; changes lost ${lost.length}`);
  for (const action of log.filter((a) => a.outcome !== 'done').slice(0, 5)) console.log(`  not done ${action.kind}: ${action.status}`);
  for (const action of lost.slice(0, 5)) console.log(`  lost ${action.kind}: ${JSON.stringify(action.expect)}`);
  const { delivery, marks } = whatReceiversSaw(log, new Map(plan.persons.map((p) => [p.id, p])));
  console.log(`delivery to open conversations (write answered → drawn on the receiver's screen): ${latencyText(delivery.delays)}; `
    + `never shown ${delivery.missing}; receiver left the conversation first ${delivery.left}`);
  console.log(`unread marks of idle members without it open (write answered → "(N nowe)"): `
    + VIEWS.filter((view) => view !== 'conversation').map((view) => `${view} ${latencyText(marks[view].delays)}, never ${marks[view].missing}`).join('; '));
  const readsPerMinute = use.points.mean - 5 * use.writesMinute.mean;
  const preflightsPerMinute = use.preflights / minutes;
  console.log(`reads ≈ ${Math.round(readsPerMinute)} a minute (the points less 5 a write), ${(readsPerMinute / plan.persons.length).toFixed(1)} a person; `
    + `preflights ${Math.round(preflightsPerMinute)} a minute, ${(preflightsPerMinute / (readsPerMinute + use.writesMinute.mean)).toFixed(2)} per request `
    + '(the store charges them to no token)');
  console.log(`load average (1 min) during the run: ${use.load.min.toFixed(1)} to ${use.load.max.toFixed(1)}; now ${loadAverageText()}`);
  const refusals = sum(Object.values(use.refusals));
  const failed = outcomes.failed || 0;
  const p95 = percentile([...delivery.delays].sort((x, y) => x - y), 0.95);
  console.log(goalTable([
    ['refusals by the limits', String(refusals), '0', refusals === 0 ? 'yes' : 'no'],
    ['failed actions', String(failed), '0', failed === 0 ? 'yes' : 'no'],
    ['lost actions', String(lost.length), '0', lost.length === 0 ? 'yes' : 'no'],
    ['p95 delivery in open conversations', `${(p95 / 1000).toFixed(2)} s`, '≤ 2 s', p95 <= 2000 && delivery.delays.length > 0 && delivery.missing === 0 ? 'yes' : 'no'],
  ]));
}

async function measure(started, settings, hourSeconds) {
  const plan = communityPlan(settings);
  printCommunity(plan, settings, hourSeconds);
  const signInSeconds = await setUp(started, plan);
  console.log(`signed in ${plan.persons.length} people in ${signInSeconds.toFixed(0)} s, one after another`);
  const { waitSeconds, refusals } = await untilFreshWindow(started.store);
  console.log(`waited ${waitSeconds.toFixed(0)} s for the hourly window they spent from to end; refusals by the limits until then: ${refusalsText(refusals)}`);
  const run = await runTimetableSampled(started.store, plan, settings);
  const lost = await lostChanges(started.store, run.log);
  for (const person of plan.persons) await person.context.close();
  printRun(run, lost, plan, hourSeconds);
}

function runWithinLimits() {
  const settings = {
    people: option('people', 30),
    active: option('active', 5),
    minutes: option('minutes', 10),
    messagesPerMinute: option('messages-per-minute', 7.5),
    friendAddMinutes: option('friend-add-minutes', 5),
    gifAddMinutes: option('gif-add-minutes', 10),
    settleSeconds: option('settle-seconds', 20),
  };
  const hourSeconds = option('hour-seconds', Math.round(settings.minutes * 60));
  runBenchmark((started) => measure(started, settings, hourSeconds), { storeArgs: scaledLimitArgs(hourSeconds) });
}

module.exports = { runWithinLimits };
