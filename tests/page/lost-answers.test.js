// Writes whose answer is lost: the request reaches the store and is stored, but the page gets a
// failed connection instead of the answer (Playwright's route.fetch(), then route.abort()).
// Every action then looks for what it wrote on the latest version and ends with its success
// text and exactly one stored result. A write that runs past its time limit counts as lost too.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const {
  ACCOUNT_PATH, seedAccounts, storedAccounts, openLoaded, openSignedIn, fillRegistration, pressRegister, submitCode,
} = require("./lib/accounts");
const { ACTIONS, pressAction, expectStatus, recordStatusTexts, recordedStatusTexts } = require("./lib/forms");
const { seedShard, storedShard, shardFor, openConversation, chooseChatFile, pauseTimers } = require("./lib/chat");
const { CATALOGUE_PATH, TINY_GIF, seedCatalogue, storedCatalogue, addGif } = require("./lib/gifs");

const ALA = "PLX-640001";
const BARTEK = "PLX-640002";
const CELINA = "PLX-640003";
const DOROTA = "PLX-640004";
const SHARD = shardFor("user", ALA, BARTEK);
const PHOTO = { name: "morze.jpg", mimeType: "image/jpeg", buffer: Buffer.from("jpeg bytes") };

async function seedCommunity(store) {
  await seedAccounts(store, TEST_SECRET_KEY, {
    users: [
      { id: ALA, nick: "Ala", password: "x", friends: [BARTEK] },
      { id: BARTEK, nick: "Bartek", password: "x", friends: [ALA] },
      { id: CELINA, nick: "Celina", email: "celina@example.pl", password: "x" },
      { id: DOROTA, nick: "Dorota", email: "dorota@example.pl", password: "x", verified: false, verifyCode: "246810" },
    ],
  });
  await seedCatalogue(store, []);
}

// From now on the first PUT whose address matches `url` is sent on to the store, which stores
// it, and its answer is replaced by a failed connection. Resolves the statuses the store gave
// the writes whose answers were lost.
async function loseNextWriteAnswer(page, url) {
  const lost = [];
  await page.route(url, async (route) => {
    if (route.request().method() !== "PUT" || lost.length > 0) return route.fallback();
    const answer = await route.fetch();
    lost.push(answer.status());
    await route.abort("connectionreset");
  });
  return lost;
}

// The writes of the store's log whose path matches.
async function writesTo(store, pathPattern) {
  return (await store.requests()).filter((r) => r.method === "PUT" && pathPattern.test(r.path));
}

function commitsNamed(store, message) {
  return store.commitMessages().then((messages) => messages.filter((m) => m === message).length);
}

const SENT = ["Wysyłanie…", "Wiadomość wysłana."];
const FILE_SENT = ["Wysyłanie…", "Plik wysłany."];
const inUploads = /\/contents\/uploads\//;
const gifImage = /\/contents\/gifs\/FILE-/;

// Each action: whether it runs signed in, the write whose answer is lost, how to do it, and
// what must be so afterwards: its success text and exactly one stored result.
const ROWS = [
  {
    name: "a text message",
    lose: (store) => store.contentsUrl(SHARD),
    act: async (page) => {
      await openConversation(page, "Bartek");
      await recordStatusTexts(page, "chatStatus");
      await page.locator("#chatText").fill("tylko raz");
      await page.getByRole("button", { name: "Wyślij tekst" }).click();
      await expect.poll(() => recordedStatusTexts(page)).toEqual(SENT);
      await expect(page.locator("#chatText")).toHaveValue("");
    },
    check: async (store) => {
      expect((await storedShard(store, SHARD)).map((m) => m.text)).toEqual(["tylko raz"]);
      expect(await writesTo(store, /Chating/)).toHaveLength(1);
    },
  },
  ...[["its upload's", () => inUploads], ["its message's", (store) => store.contentsUrl(SHARD)]].map(([which, lose]) => ({
    name: `a photo, ${which} answer lost`,
    lose: lose,
    act: async (page) => {
      await openConversation(page, "Bartek");
      await recordStatusTexts(page, "chatStatus");
      await chooseChatFile(page, "Zdjęcie", PHOTO);
      await expect.poll(() => recordedStatusTexts(page)).toEqual(FILE_SENT);
    },
    check: async (store) => {
      const uploads = await store.storedPaths("uploads");
      expect(uploads).toHaveLength(1);
      const messages = await storedShard(store, SHARD);
      expect(messages.map((m) => [m.text, m.fileName])).toEqual([["[Wysłano zdjęcie]", "morze.jpg"]]);
      expect(uploads[0]).toBe(`uploads/${messages[0].fileId}__morze.jpg`);
      expect(await writesTo(store, inUploads)).toHaveLength(1);
      expect(await writesTo(store, /Chating/)).toHaveLength(1);
    },
  })),
  ...[["its upload's", () => gifImage], ["its catalogue's", (store) => store.contentsUrl(CATALOGUE_PATH)]].map(([which, lose]) => ({
    name: `a GIF add, ${which} answer lost`,
    lose: lose,
    act: async (page) => {
      await openConversation(page, "Bartek");
      await page.getByRole("button", { name: "GIF", exact: true }).click();
      await addGif(page, { name: "kot.gif", bytes: TINY_GIF, title: "Kot" });
      await expectStatus(page, "gifUploadStatus", "GIF dodany.", true);
    },
    check: async (store) => {
      const catalogue = await storedCatalogue(store);
      expect(catalogue.map((gif) => gif.title)).toEqual(["Kot"]);
      expect((await store.storedPaths("gifs")).filter((path) => path !== CATALOGUE_PATH)).toEqual([catalogue[0].path]);
      expect(await writesTo(store, gifImage)).toHaveLength(1);
      expect(await writesTo(store, /\/contents\/gifs\/gifs\.json$/)).toHaveLength(1);
    },
  })),
  {
    name: "a registration",
    signedOut: true,
    lose: (store) => store.contentsUrl(ACCOUNT_PATH),
    act: async (page) => {
      await fillRegistration(page, { nick: "Ewa", email: "ewa@example.pl", password: "hasło Ewy", birth: "2003-04-05", id: "PLX-640005" });
      await pressRegister(page);
      await expectStatus(page, "regStatus", "Konto utworzone. Twoje ID: PLX-640005. Sprawdź e-mail z kodem weryfikacyjnym.", true);
    },
    check: async (store) => {
      const stored = await storedAccounts(store);
      expect(stored["PLX-640005"]).toMatchObject({ nick: "Ewa", verified: false });
      expect(await commitsNamed(store, "Plotnix – new account")).toBe(1);
      // The mail goes once, with the code stored.
      expect((await store.outbox()).map((mail) => mail.template_params.code)).toEqual([stored["PLX-640005"].verifyCode]);
    },
  },
  {
    name: "a verification",
    signedOut: true,
    lose: (store) => store.contentsUrl(ACCOUNT_PATH),
    act: async (page) => {
      await submitCode(page, "dorota@example.pl", "246810");
      await expectStatus(page, "verifyStatus", "Konto zweryfikowane. Możesz się zalogować.", true);
    },
    check: async (store) => {
      expect((await storedAccounts(store))[DOROTA]).toMatchObject({ verified: true, verifyCode: null });
      expect(await commitsNamed(store, "Plotnix – verify account")).toBe(1);
    },
  },
  {
    name: "a friend add",
    lose: (store) => store.contentsUrl(ACCOUNT_PATH),
    act: async (page) => {
      await page.getByRole("button", { name: "Znajomi / Blokowani" }).click();
      await pressAction(page, ACTIONS.addFriend, "celina@example.pl");
      await expectStatus(page, "friendsStatus", "Dodano do znajomych.", true);
    },
    check: async (store) => {
      const stored = await storedAccounts(store);
      expect([stored[ALA].friends, stored[CELINA].friends]).toEqual([[BARTEK, CELINA], [ALA]]);
      expect(await commitsNamed(store, "Plotnix – add friend")).toBe(1);
    },
  },
  {
    name: "a group create",
    lose: (store) => store.contentsUrl(ACCOUNT_PATH),
    act: async (page) => {
      await page.getByRole("button", { name: "Grupy" }).click();
      await pressAction(page, ACTIONS.createGroup, "Paczka");
      await expectStatus(page, "groupsStatus", "Grupa utworzona.", true);
      await expect(page.locator("#groupsList .list-item.selected")).toHaveText(/^Paczka/);
    },
    check: async (store) => {
      const stored = await storedAccounts(store);
      const groups = Object.values(stored._groups);
      expect(groups.map((group) => [group.name, group.members])).toEqual([["Paczka", [ALA]]]);
      expect(stored[ALA].ownedGroups).toEqual([groups[0].id]);
      expect(await commitsNamed(store, "Plotnix – create group")).toBe(1);
    },
  },
];

for (const row of ROWS) {
  test(`a lost answer: ${row.name} is stored once and says so`, async ({ store, page, openApp }) => {
    await seedCommunity(store);
    if (row.signedOut) await openLoaded(openApp);
    else await openSignedIn(openApp, ALA, "x");
    const lost = await loseNextWriteAnswer(page, row.lose(store));
    await store.reset();
    await row.act(page);
    expect(lost).toEqual([expect.any(Number)]);
    expect(lost[0] === 200 || lost[0] === 201).toBe(true);
    await row.check(store);
  });
}

test("a write past its time limit counts as a lost answer: looked for, then written once", async ({ store, page, openApp }) => {
  await seedCommunity(store);
  await seedShard(store, SHARD, []);
  await page.clock.install();
  await openSignedIn(openApp, ALA, "x");
  await pauseTimers(page);
  await openConversation(page, "Bartek");
  await store.reset();
  // The store holds the page's write for 3 s and only then looks at it; the page gives up
  // waiting at its time limit (20 s of its clock), looks, finds nothing and writes again.
  await store.inject({ method: "PUT", path: store.contentsPath(SHARD), delayMs: 3000 });
  await recordStatusTexts(page, "chatStatus");
  await page.locator("#chatText").fill("po czasie");
  await page.getByRole("button", { name: "Wyślij tekst" }).click();
  await expect.poll(async () => (await writesTo(store, /Chating/)).length).toBe(1);
  expect(await recordedStatusTexts(page)).toEqual(["Wysyłanie…"]);
  await page.clock.runFor(20_000);
  await page.clock.resume();
  await expect.poll(() => recordedStatusTexts(page)).toEqual(SENT);
  // The held write, once the store takes it, names a version that is no longer the stored one.
  await expect.poll(async () => (await writesTo(store, /Chating/)).map((r) => r.status).sort()).toEqual([200, 409]);
  expect((await storedShard(store, SHARD)).map((m) => m.text)).toEqual(["po czasie"]);
});

test("a send whose outcome stays unknown is sent again with the same record, found stored", async ({ store, page, openApp }) => {
  await seedCommunity(store);
  await openSignedIn(openApp, ALA, "x");
  await openConversation(page, "Bartek");
  // The write is stored but its answer lost, and the reads that follow (the look among them)
  // get no answer either, until the connection is back.
  const lost = await loseNextWriteAnswer(page, store.contentsUrl(SHARD));
  let reconnected = false;
  await page.route(store.contentsUrl(SHARD), (route) => {
    if (route.request().method() !== "GET" || lost.length === 0 || reconnected) return route.fallback();
    return route.abort("internetdisconnected");
  });
  await page.locator("#chatText").fill("czy doszło?");
  await page.getByRole("button", { name: "Wyślij tekst" }).click();
  await expectStatus(page, "chatStatus", "Błąd ładowania czatu: Brak połączenia z repozytorium – sprawdź internet.", false);
  await expect(page.locator("#chatText")).toHaveValue("czy doszło?");
  reconnected = true;

  // Sent again, the same record is looked for first and found: nothing is written twice.
  await store.reset();
  await recordStatusTexts(page, "chatStatus");
  await page.getByRole("button", { name: "Wyślij tekst" }).click();
  await expect.poll(() => recordedStatusTexts(page)).toEqual(SENT);
  expect(await writesTo(store, /Chating/)).toEqual([]);
  expect((await storedShard(store, SHARD)).map((m) => m.text)).toEqual(["czy doszło?"]);
  await expect(page.locator("#chatText")).toHaveValue("");
});
