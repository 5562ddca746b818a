// Chat shards for page tests: message records as the page writes them, shards seeded as
// another client would store them, and the stored shards read back.

// A direct message (`to` set) or a group message (`group` set), every member present.
function messageRecord({ id, from, to = null, group = null, text = "", type = "text", time, fileId = null, fileName = null, fileUrl = null }) {
  return { id, from, to, group, text, type, time, fileId, fileName, fileUrl };
}

// `count` direct messages between `a` and `b`, alternating, one second apart from `startMs`.
function dialogue(a, b, count, startMs = Date.UTC(2024, 0, 2, 3, 4, 5), prefix = "MSG") {
  return Array.from({ length: count }, (_, i) => messageRecord({
    id: `${prefix}-${startMs + i * 1000}-${i}`,
    from: i % 2 === 0 ? a : b,
    to: i % 2 === 0 ? b : a,
    text: `Wiadomość ${i} – zażółć`,
    time: new Date(startMs + i * 1000).toISOString(),
  }));
}

function shardText(records) {
  return JSON.stringify(records, null, 2);
}

async function seedShard(store, fileName, records) {
  return store.seed(fileName, shardText(records), "Plotnix – new chat message");
}

async function storedShard(store, fileName) {
  const text = await store.readText(fileName);
  return text === null ? null : JSON.parse(text);
}

module.exports = { messageRecord, dialogue, shardText, seedShard, storedShard };
