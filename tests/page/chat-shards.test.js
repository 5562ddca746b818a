// The chat shards: which shard a conversation lands in, what each stored form reads as, when
// a shard may be written, and reads and writes of one shard overlapping on one page.
const { test, expect } = require("./harness");
const { inPage, inModules, waitInModules } = require("./lib/in-page");
const { messageRecord, dialogue, shardText, seedShard, storedShard } = require("./lib/chat");

// The page decodes shards in a worker, or on its own thread where no worker can start. The
// start-up reads already use the worker, so it is taken away before the page's scripts run.
const MODES = {
  worker: { prepare: async () => {}, inWorker: true },
  "page thread": { prepare: (page) => page.addInitScript(() => { window.Worker = undefined; }), inWorker: false },
};

async function openReady(page, openApp, mode = "worker") {
  await MODES[mode].prepare(page);
  await openApp();
  await waitInModules(page, (m) => m.gifsLoaded);
  return page;
}

// The operations ran where the mode says: a worker that failed to start would have handed its
// calls to the page's thread unseen.
async function expectRanIn(page, mode) {
  expect(await inModules(page, (m) => m.listFilesInWorker())).toBe(MODES[mode].inWorker);
}

function javaHash(text) {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return h;
}

// A group ID whose conversation key "GRP:" + ID hashes to -2147483648: five code units after
// "GRP-", as base-31 digits of what the hash still lacks.
function groupIdHashingToMinimum() {
  const suffixLength = 5n;
  const modulus = 2n ** 32n;
  let target = ((2n ** 31n - BigInt(javaHash("GRP:GRP-")) * 31n ** suffixLength) % modulus + modulus) % modulus;
  const codes = [];
  for (let power = suffixLength - 1n; power >= 0n; power--) {
    codes.push(Number(target / 31n ** power));
    target %= 31n ** power;
  }
  return "GRP-" + String.fromCharCode(...codes);
}

test("conversation keys pick the shard by the hash of the key", async ({ openApp }) => {
  const page = await openApp();
  const minimumGroup = groupIdHashingToMinimum();
  const result = await inModules(page, (m, minimumGroup) => ({
    hashes: ["abc", "GRP:GRP-123456", "", "GRP:" + minimumGroup].map(m.numericHash),
    shards: [
      ["user", "PLX-2", "PLX-10"], ["user", "PLX-10", "PLX-2"], // one key: "DM:PLX-10|PLX-2"
      ["group", "PLX-1", "GRP-123456"], ["group", "PLX-999", "GRP-123456"], ["grupa", "", "GRP-123456"],
      ["group", "PLX-1", minimumGroup],
    ].map(([kind, me, target]) => m.getChatFileForConversation(kind, me, target)),
    direct: m.CHAT_FILES[Math.abs(m.numericHash("DM:PLX-10|PLX-2")) % 20],
    names: m.CHAT_FILES,
  }), minimumGroup);
  expect(result.hashes).toEqual([96354, -2056940992, 0, -2147483648]);
  expect(result.shards).toEqual([result.direct, result.direct, "Chating13.json", "Chating13.json", "Chating13.json", "Chating9.json"]);
  expect(result.names).toEqual(["Chating.json", ...Array.from({ length: 19 }, (_, k) => `Chating${k + 2}.json`)]);
});

for (const mode of Object.keys(MODES)) {
  test.describe(`shards decoded on the ${mode}`, () => {
    test.use({ storeArgs: ["--inline-limit", "400"] });

    test("each stored form reads as its list; a shard that is no readable list is never held, nor written", async ({ store, page, openApp }) => {
      const small = dialogue("PLX-1", "PLX-2", 1);
      const large = dialogue("PLX-1", "PLX-2", 4); // over the inline limit: read through the blob endpoint
      const CASES = [
        { name: "Chating2.json", stored: null, list: [], writable: true },
        { name: "Chating3.json", stored: shardText(small), list: small, writable: true },
        { name: "Chating4.json", stored: shardText(large), list: large, writable: true },
        { name: "Chating5.json", stored: '{"id": "MSG-1"}', list: [], writable: false },
        { name: "Chating6.json", stored: '[{"id": "MSG-1"},', list: [], writable: false },
        { name: "Chating7.json", stored: Buffer.from([0x5b, 0xb1, 0x5d]), list: [], writable: false }, // not UTF-8
        { name: "Chating8.json", stored: "", list: [], writable: true },
      ];
      const shas = {};
      for (const c of CASES) if (c.stored !== null) shas[c.name] = await store.seed(c.name, c.stored);
      await store.reset();
      await openReady(page, openApp, mode);
      const record = messageRecord({ id: "MSG-9-9", from: "PLX-1", to: "PLX-2", text: "nowa", time: "2024-05-06T07:08:09.010Z" });

      for (const c of CASES) {
        const outcome = await inPage(page, async (m, { name, record }) => {
          const read = await m.loadChatFile(name, true).then(() => null, (error) => error.message);
          const state = { read, data: m.chatData[name], sha: m.chatSha[name], loaded: m.chatLoaded[name] === true };
          const write = await m.writeChatShard(name, (m.chatData[name] || []).concat([record])).then(() => null, (error) => error.message);
          return { ...state, write };
        }, { name: c.name, record });
        const got = outcome.value;
        // The page keeps no sha of a version it cannot read: nothing can be written over it.
        expect(got.sha ?? null, c.name).toBe(c.writable ? shas[c.name] || null : null);
        expect(got.read, c.name).toBeNull();
        expect(got, c.name).toMatchObject({ data: c.list, loaded: true });
        if (c.writable) {
          expect(got.write, c.name).toBeNull();
          expect(await storedShard(store, c.name)).toEqual([...c.list, record]);
        } else {
          expect(got.write, c.name).toBe("Plik czatu w repozytorium jest uszkodzony – zapis wstrzymany, aby nie nadpisać danych.");
          expect(await store.readBytes(c.name)).toEqual(Buffer.from(c.stored));
        }
      }
      // The first message of an absent shard created it without a sha; the others replaced theirs.
      const writes = (await store.requests()).filter((r) => r.method === "PUT").map((r) => [r.path.split("/").pop(), r.status]);
      expect(writes).toEqual([["Chating2.json", 201], ["Chating3.json", 200], ["Chating4.json", 200], ["Chating8.json", 200]]);
      await expectRanIn(page, mode);
    });

    test("a shard that gained messages reads as the stored list, keeping the records already held", async ({ store, page, openApp }) => {
      const SHARD = "Chating.json";
      const first = dialogue("PLX-1", "PLX-2", 6);
      await seedShard(store, SHARD, first);
      await openReady(page, openApp, mode);
      await inPage(page, (m) => { window.readsOf = (name) => m.loadChatFile(name, true).then(() => m.chatData[name]); return readsOf("Chating.json").then(() => null); });

      // Another client appends two messages; then rewrites the shard (not an append).
      const appended = [...first, ...dialogue("PLX-2", "PLX-1", 2, Date.UTC(2024, 1, 1), "NEW")];
      await seedShard(store, SHARD, appended);
      const afterAppend = await inModules(page, async (m) => {
        const before = m.chatData["Chating.json"];
        const after = await readsOf("Chating.json");
        return { after, kept: before.every((record, i) => after[i] === record) };
      });
      expect(afterAppend).toEqual({ after: appended, kept: true });

      const rewritten = appended.slice(1);
      await seedShard(store, SHARD, rewritten);
      expect(await page.evaluate(() => readsOf("Chating.json"))).toEqual(rewritten);

      // An unchanged shard costs a 304 and decodes nothing.
      await store.reset();
      const unchanged = await inModules(page, async (m) => {
        const before = m.chatData["Chating.json"];
        await readsOf("Chating.json");
        await readsOf("Chating.json");
        return { same: m.chatData["Chating.json"] === before };
      });
      expect(unchanged).toEqual({ same: true });
      const reads = (await store.requests()).filter((r) => r.method === "GET");
      expect(reads.map((r) => [r.path, r.notModified])).toEqual([[store.contentsPath(SHARD), true], [store.contentsPath(SHARD), true]]);
      await expectRanIn(page, mode);
    });
  });
}

test("a refused write leaves the held shard and its sha as stored", async ({ store, page, openApp }) => {
  const SHARD = "Chating.json";
  const stored = dialogue("PLX-1", "PLX-2", 2);
  const sha = await seedShard(store, SHARD, stored);
  await openReady(page, openApp);
  await store.inject({ method: "PUT", path: store.contentsPath(SHARD), status: 409 });
  const record = messageRecord({ id: "MSG-5-5", from: "PLX-1", to: "PLX-2", text: "odrzucona", time: "2024-05-06T07:08:09.010Z" });
  const outcome = await inPage(page, async (m, record) => {
    await m.loadChatFile("Chating.json");
    const write = await m.writeChatShard("Chating.json", m.chatData["Chating.json"].concat([record])).then(() => null, (error) => error.message);
    const afterRefusal = { write, data: m.chatData["Chating.json"], sha: m.chatSha["Chating.json"] };
    await m.loadChatFile("Chating.json"); // not forced: the cache stays
    const unforced = m.chatData["Chating.json"].length;
    await m.loadChatFile("Chating.json", true);
    return { afterRefusal, unforced, afterRead: m.chatData["Chating.json"] };
  }, record);
  expect(outcome.value).toEqual({
    afterRefusal: { write: "Błąd zapisu czatu GitHub (409).", data: stored, sha },
    unforced: 2,
    afterRead: stored,
  });
});

test("a read answered while this page's write waits, and taken after it, loses no stored message", async ({ store, page, openApp }) => {
  const SHARD = "Chating.json";
  await seedShard(store, SHARD, dialogue("PLX-1", "PLX-2", 2));
  await store.reset();
  // On the page's thread, whose requests the test can hold (the guard is the page's either way).
  await openReady(page, openApp, "page thread");
  await inPage(page, (m) => m.loadChatFile("Chating.json"));
  // The write waits in the store; a forced read sent meanwhile is answered at once, with the
  // shard as it was before the write, and that answer reaches the page only once the write has
  // been stored. (The browser's cache would hold the read until the write is answered; without
  // it, as with a cache that is switched off or full, nothing does.)
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Network.enable");
  await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
  await store.inject({ method: "PUT", path: store.contentsPath(SHARD), delayMs: 1000 });
  await page.route(store.contentsUrl(SHARD), async (route) => {
    if (route.request().method() !== "GET") return route.fallback();
    const answer = await route.fetch();
    await page.waitForFunction(() => window.firstWriteStored === true);
    return route.fulfill({ response: answer });
  });
  const outcome = await inPage(page, async (m) => {
    const send = async (id) => {
      const record = { id, from: "PLX-1", to: "PLX-2", group: null, text: id, type: "text",
        time: new Date().toISOString(), fileId: null, fileName: null, fileUrl: null };
      return m.writeChatShard("Chating.json", m.chatData["Chating.json"].concat([record])).then(() => "stored", (error) => error.message);
    };
    const first = send("MSG-1-1").finally(() => { window.firstWriteStored = true; });
    await new Promise((resolve) => setTimeout(resolve, 300));
    const installed = await m.loadChatFile("Chating.json", true).then(() => m.chatData["Chating.json"].length);
    const firstOutcome = await first;
    // The next message goes out with the sha in memory, before any other read.
    const second = await send("MSG-2-2");
    return { installed, firstOutcome, second, ids: m.chatData["Chating.json"].map((m) => m.id) };
  });
  const ids = (await storedShard(store, SHARD)).map((m) => m.id);
  expect(ids.slice(-2)).toEqual(["MSG-1-1", "MSG-2-2"]);
  expect(outcome.value).toMatchObject({ installed: 3, firstOutcome: "stored", second: "stored" });
  expect(outcome.value.ids).toEqual(ids);
  const reads = (await store.requests()).filter((r) => r.method === "GET" && r.path === store.contentsPath(SHARD));
  expect(reads.map((r) => r.status)).toEqual([200, 200]);
});

test("a worker that dies with calls pending hands them to the page's thread, which carries on", async ({ store, page, openApp }) => {
  const held = dialogue("PLX-1", "PLX-2", 2);
  const other = dialogue("PLX-3", "PLX-4", 3);
  await seedShard(store, "Chating.json", held);
  await seedShard(store, "Chating3.json", other);
  await openReady(page, openApp);
  await inPage(page, (m) => m.loadChatFile("Chating.json", true));
  await expectRanIn(page, "worker");
  // From now on the worker ends at the next read of Chating.json, with that call unanswered:
  // an error thrown out of it, as a crash of the worker's code would be.
  expect(page.workers()).toHaveLength(1);
  await page.workers()[0].evaluate(() => self.addEventListener("message", (event) => {
    if (event.data.op === "read" && event.data.args.path === "Chating.json") throw new Error("list-file worker died");
  }));

  // Another client appends a message; the read of Chating3.json waits in the store, so it is
  // still in the worker when the worker dies.
  const appended = [...held, ...dialogue("PLX-2", "PLX-1", 1, Date.UTC(2024, 1, 1), "NEW")];
  await seedShard(store, "Chating.json", appended);
  await store.inject({ method: "GET", path: store.contentsPath("Chating3.json"), delayMs: 1000 });
  const outcome = await inPage(page, async (m) => {
    const waiting = m.loadChatFile("Chating3.json", true);
    await new Promise((resolve) => setTimeout(resolve, 200));
    await Promise.all([waiting, m.loadChatFile("Chating.json", true)]);
    const read = { shard: m.chatData["Chating.json"], other: m.chatData["Chating3.json"], inWorker: m.listFilesInWorker() };
    const record = { id: "MSG-9-9", from: "PLX-1", to: "PLX-2", group: null, text: "po awarii", type: "text",
      time: "2024-05-06T07:08:09.010Z", fileId: null, fileName: null, fileUrl: null };
    await m.writeChatShard("Chating.json", m.chatData["Chating.json"].concat([record]));
    return { ...read, record };
  });
  expect(outcome.error).toBeUndefined();
  expect(outcome.value).toMatchObject({ shard: appended, other, inWorker: false });
  expect(await storedShard(store, "Chating.json")).toEqual([...appended, outcome.value.record]);
});
