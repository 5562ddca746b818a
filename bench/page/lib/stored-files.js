// The stored files of the benchmarks: every chat shard present from the start, and at the end
// every action that reported success checked against the files the store holds then
// (friendships and group members in the account document, messages in the chat shards by their
// text, GIFs in the catalogue by their title).
const { messageRecord, seedShard } = require('../../../tests/page/lib/chat');

const CHAT_FILES = ['Chating.json', ...Array.from({ length: 19 }, (_, k) => `Chating${k + 2}.json`)];

// Every shard holds a message of two people outside the community, which marks nothing unread.
async function seedEveryShard(store) {
  for (const file of CHAT_FILES) {
    await seedShard(store, file, [messageRecord({ id: 'MSG-' + file, from: 'PLX-999998', to: 'PLX-999999', text: 'dawno', time: '2024-01-01T00:00:00.000Z' })]);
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

async function storedList(store, filePath) {
  let list = [];
  try { list = JSON.parse(await storedText(store, filePath)); } catch (error) { /* absent */ }
  return Array.isArray(list) ? list : [];
}

// The actions logged as done whose effect is missing from the stored files. Each action's
// `expect` is one of { friends: [a, b] }, { member: [groupId, userId] }, { message: text } (with
// `direct: { from, to }` for a direct message, which is stored encrypted), { gif: title }.
const pairKey = (from, to) => `${from}>${to}`;

async function lostChanges(store, log) {
  const accounts = JSON.parse(await storedText(store, 'kwverify.json'));
  const messages = new Set();
  // Encrypted direct messages keep no readable text: they are counted by sender and receiver,
  // and each done send of such a pair takes one of them.
  const encrypted = new Map();
  for (const file of CHAT_FILES) {
    for (const record of await storedList(store, file)) {
      if (!record) continue;
      if (record.enc) encrypted.set(pairKey(record.from, record.to), (encrypted.get(pairKey(record.from, record.to)) || 0) + 1);
      else if (typeof record.text === 'string') messages.add(record.text);
    }
  }
  const takeEncrypted = ({ from, to }) => {
    const left = encrypted.get(pairKey(from, to)) || 0;
    if (left > 0) encrypted.set(pairKey(from, to), left - 1);
    return left > 0;
  };
  const gifTitles = new Set((await storedList(store, 'gifs/gifs.json')).map((g) => g && g.title));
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
    if (expect.message) return messages.has(expect.message) || (Boolean(expect.direct) && takeEncrypted(expect.direct));
    return gifTitles.has(expect.gif);
  };
  return log.filter((action) => action.outcome === 'done' && !holds(action));
}

module.exports = { CHAT_FILES, seedEveryShard, lostChanges };
