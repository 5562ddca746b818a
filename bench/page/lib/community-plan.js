// Who is who in the community benchmark within the limits, and what the active people do when:
// N people, the first A of them active, each with a handful of friends and groups.
// - The active people chat in pairs (each pair friends) and all together in one group.
// - The idle people take the views in turn: the profile, the friends view, a conversation open
//   (the active people's group, so that they watch its messages come in) and a hidden window.
//   Half of the others are members of that group too, so its messages mark them unread.
// - Idle people are friends with their next two in a ring and meet in quiet groups of six;
//   every active person is friends with a few of them.
// - The timetable spreads the messages evenly over the run (half of them into the group, the
//   rest into the pairs' conversations in turn), with an occasional friend add and GIF add.
const VIEWS = ['profile', 'friends', 'conversation', 'hidden'];
const QUIET_GROUP_SIZE = 6;
const IDLE_FRIENDS_OF_ACTIVE = 3;

function personId(index) {
  return 'PLX-' + (300000 + index);
}

function range(count) {
  return Array.from({ length: count }, (_, index) => index);
}

function conversationKey(conversation) {
  return `${conversation.kind}:${conversation.id}`;
}

function group(id, name, members) {
  return { id, name, owner: members[0], moderators: [], members };
}

// The people ({ index, id, nick, active, view, friends, groups }), the groups by ID, the
// conversations the active people send into ({ kind, id, label, members, senders }), and the
// pairs of people who are not friends yet ([active, idle]).
function communityPlan({ people, active }) {
  const persons = range(people).map((index) => ({
    index, id: personId(index), nick: `osoba${index}`, active: index < active,
    view: index < active ? 'conversation' : VIEWS[(index - active) % VIEWS.length], friends: new Set(), groups: [],
  }));
  const idle = persons.filter((person) => !person.active);
  const befriend = (a, b) => {
    a.friends.add(b.id);
    b.friends.add(a.id);
  };
  idle.forEach((person, k) => {
    for (const step of [1, 2]) if (idle.length > step) befriend(person, idle[(k + step) % idle.length]);
  });
  const conversations = [];
  for (let k = 0; k + 1 < active; k += 2) {
    const pair = [persons[k], persons[k + 1]];
    befriend(...pair);
    conversations.push({ kind: 'user', members: pair.map((p) => p.id), senders: pair.map((p) => p.id) });
  }
  persons.slice(0, active).forEach((person, k) => {
    for (let j = 0; j < IDLE_FRIENDS_OF_ACTIVE && idle.length > 0; j++) befriend(person, idle[(k * 5 + j * 7) % idle.length]);
  });

  const groups = {};
  const join = (gid, name, members) => {
    groups[gid] = group(gid, name, members.map((p) => p.id));
    for (const member of members) member.groups.push(gid);
  };
  const watchers = idle.filter((person, k) => person.view === 'conversation' || Math.floor(k / VIEWS.length) % 2 === 0);
  const chatGroup = 'GRP-400000';
  join(chatGroup, 'Czat aktywnych', [...persons.slice(0, active), ...watchers]);
  conversations.push({ kind: 'group', id: chatGroup, members: groups[chatGroup].members, senders: groups[chatGroup].members.slice(0, active) });
  for (let k = 0; k * QUIET_GROUP_SIZE < idle.length; k++) {
    const members = idle.slice(k * QUIET_GROUP_SIZE, (k + 1) * QUIET_GROUP_SIZE);
    if (k < active) members.unshift(persons[k]);
    join('GRP-' + (400001 + k), `Paczka ${k + 1}`, members);
  }

  const strangers = [];
  for (const a of persons.slice(0, active)) for (const b of idle) if (!a.friends.has(b.id)) strangers.push([a, b]);
  for (const conversation of conversations) {
    if (conversation.kind === 'user') conversation.id = null; // a direct conversation is named by its other member
    conversation.key = conversation.kind === 'group' ? conversationKey(conversation) : `user:${conversation.members.join('|')}`;
  }
  for (const person of persons) person.friends = [...person.friends];
  return { persons, groups, conversations, chatGroup, strangers };
}

// The actions of the run in time order, { at (ms from the start), kind, ... }: `messages` sends
// evenly spread with a little jitter, and the friend adds and GIF adds every so many minutes.
function timetable(plan, { minutes, messagesPerMinute, friendAddMinutes, gifAddMinutes }) {
  const runMs = minutes * 60_000;
  const actions = [];
  const count = Math.round(minutes * messagesPerMinute);
  const spacing = runMs / Math.max(1, count);
  const group = plan.conversations.find((c) => c.kind === 'group');
  const pairs = plan.conversations.filter((c) => c.kind === 'user');
  const turns = new Map(plan.conversations.map((c) => [c, 0]));
  for (let i = 0; i < count; i++) {
    const conversation = pairs.length === 0 || i % 2 === 0 ? group : pairs[Math.floor(i / 2) % pairs.length];
    const turn = turns.get(conversation);
    turns.set(conversation, turn + 1);
    const at = (i + 0.5 + (Math.random() - 0.5) * 0.5) * spacing;
    actions.push({ at, kind: 'send', serial: i + 1, conversation, sender: conversation.senders[turn % conversation.senders.length] });
  }
  const every = (minutesApart, make) => {
    if (!(minutesApart > 0)) return;
    for (let k = 0; (k + 0.5) * minutesApart * 60_000 < runMs; k++) actions.push({ at: (k + 0.5) * minutesApart * 60_000, ...make(k) });
  };
  every(friendAddMinutes, (k) => {
    const [a, b] = plan.strangers[(k * 7) % plan.strangers.length];
    return { kind: 'friend', sender: a.id, friend: b.id };
  });
  every(gifAddMinutes, (k) => ({ kind: 'gif', sender: group.senders[k % group.senders.length], title: `bench GIF ${k + 1}` }));
  return actions.sort((a, b) => a.at - b.at);
}

module.exports = { VIEWS, communityPlan, timetable, conversationKey };
