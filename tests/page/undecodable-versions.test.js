// A version the page cannot decode (a hand edit saved in Latin-2) is never held: the page keeps
// no sha for it, its actions refuse with the damaged-file text instead of writing their older
// copy over it, it costs one full read per version and not one a second, and a hand fix makes
// everything work again without a reload.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { ACCOUNT_PATH, seedAccounts, storedAccounts, openSignedIn, userRecord } = require("./lib/accounts");
const { ACTIONS, pressAction, expectStatus } = require("./lib/forms");
const { messageRecord, seedShard, shardFor, openConversation, pauseTimers, runSeconds, shardText } = require("./lib/chat");
const { inModules } = require("./lib/in-page");

const ALA = "PLX-660001";
const BARTEK = "PLX-660002";
const CELINA = "PLX-660003";
const LUCJA = "PLX-660009";
const ACCOUNT_DAMAGED = "Plik danych w repozytorium jest uszkodzony – zapis wstrzymany, aby nie nadpisać danych.";
const SHARD_DAMAGED = "Plik czatu w repozytorium jest uszkodzony – zapis wstrzymany, aby nie nadpisać danych.";

// The text in ISO-8859-2, as an editor set to Latin-2 saves it (ASCII and the Polish letters).
const LATIN2 = { "ą": 0xb1, "ć": 0xe6, "ę": 0xea, "ł": 0xb3, "ń": 0xf1, "ó": 0xf3, "ś": 0xb6, "ź": 0xbc, "ż": 0xbf, "Ł": 0xa3, "Ź": 0xac };
function latin2(text) {
  return Buffer.from(Array.from(text, (c) => {
    if (c.charCodeAt(0) < 0x80) return c.charCodeAt(0);
    if (!(c in LATIN2)) throw new Error(`no Latin-2 byte for ${c}`);
    return LATIN2[c];
  }));
}

async function seedCommunity(store) {
  await seedAccounts(store, TEST_SECRET_KEY, {
    users: [
      { id: ALA, nick: "Ala", password: "x", friends: [BARTEK] },
      { id: BARTEK, nick: "Bartek", password: "x", friends: [ALA] },
      { id: CELINA, nick: "Celina", password: "x" },
    ],
  });
}


// The reads of `path` answered in full (not a 304) in the store's log.
async function fullReads(store, path) {
  return (await store.requests()).filter((r) => r.method === "GET" && r.path === store.contentsPath(path) && r.status === 200 && !r.notModified).length;
}

test("an account document saved in Latin-2 by hand is never written over, and its fix works without a reload", async ({ store, page, openApp }) => {
  await seedCommunity(store);
  await page.clock.install();
  await openSignedIn(openApp, ALA, "x");
  await pauseTimers(page);
  const heldSha = await inModules(page, (m) => m.accountSha);

  // The administrator adds Łucja by hand and saves the file in Latin-2.
  const edited = await storedAccounts(store);
  edited[LUCJA] = userRecord({ id: LUCJA, nick: "Łucja Źdźbło", password: "x" }, TEST_SECRET_KEY);
  const editedText = JSON.stringify(edited, null, 2);
  await store.seed(ACCOUNT_PATH, latin2(editedText), "ręczna poprawka");
  await store.reset();
  await runSeconds(page, 10);
  // The watch read it once, and holds no sha for it.
  expect(await fullReads(store, ACCOUNT_PATH)).toBe(1);
  expect(await inModules(page, (m) => m.accountSha)).toBe(heldSha);

  // Actions refuse, and the stored bytes stay as the edit saved them.
  await page.getByRole("button", { name: "Znajomi / Blokowani" }).click();
  await pressAction(page, ACTIONS.addFriend, CELINA);
  await expectStatus(page, "friendsStatus", `Błąd: ${ACCOUNT_DAMAGED}`, false);
  expect(await store.readBytes(ACCOUNT_PATH)).toEqual(latin2(editedText));

  // The fix, saved in UTF-8: the watch takes it, and the next action keeps Łucja.
  await store.seed(ACCOUNT_PATH, editedText, "ręczna poprawka w UTF-8");
  await runSeconds(page, 5);
  expect(await inModules(page, (m, id) => m.getUserById(id) && m.getUserById(id).nick, LUCJA)).toBe("Łucja Źdźbło");
  await pressAction(page, ACTIONS.addFriend, CELINA);
  await expectStatus(page, "friendsStatus", "Dodano do znajomych.", true);
  const stored = await storedAccounts(store);
  expect(stored[LUCJA].nick).toBe("Łucja Źdźbło");
  expect(stored[ALA].friends).toEqual([BARTEK, CELINA]);
});

test("the open conversation's shard saved in Latin-2 costs one full read, refuses sends, and reads again once fixed", async ({ store, page, openApp }) => {
  await seedCommunity(store);
  const shard = shardFor("user", ALA, BARTEK);
  const hello = messageRecord({ id: "MSG-1-1", from: BARTEK, to: ALA, text: "cześć", time: "2024-01-02T03:04:05.000Z" });
  await seedShard(store, shard, [hello]);
  await page.clock.install();
  await openSignedIn(openApp, ALA, "x");
  await pauseTimers(page);
  await openConversation(page, "Bartek");
  await expect(page.locator("#chatMessages .bubble")).toHaveText([/^cześć/]);

  const edited = [hello, messageRecord({ id: "MSG-2-2", from: BARTEK, to: ALA, text: "zażółć", time: "2024-01-02T03:05:05.000Z" })];
  await store.seed(shard, latin2(shardText(edited)), "ręczna poprawka");
  await store.reset();
  await runSeconds(page, 10);
  expect(await fullReads(store, shard)).toBe(1);

  await page.locator("#chatText").fill("nie nadpisze");
  await page.getByRole("button", { name: "Wyślij tekst" }).click();
  await expectStatus(page, "chatStatus", `Błąd zapisu wiadomości: ${SHARD_DAMAGED}`, false);
  expect(await store.readBytes(shard)).toEqual(latin2(shardText(edited)));

  await store.seed(shard, shardText(edited), "ręczna poprawka w UTF-8");
  await runSeconds(page, 3);
  await expect(page.locator("#chatMessages .bubble")).toHaveText([/^cześć/, /^zażółć/]);
  await page.getByRole("button", { name: "Wyślij tekst" }).click();
  await expect(page.locator("#chatMessages .bubble")).toHaveText([/^cześć/, /^zażółć/, /^nie nadpisze/]);
});
