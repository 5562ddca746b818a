// Many people at once on one store: every action runs on the latest stored version, so what
// one page saved never makes another page's next action fail, memory holds only what is
// stored, and each open page sees the others' changes within seconds without a reload.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const {
  seedAccounts, storedAccounts, openLoaded, signIn, fillRegistration, pressRegister, mailedCode, submitCode,
} = require("./lib/accounts");
const { ACTIONS, pressAction, expectStatus, listItemTexts, recordStatusTexts, recordedStatusTexts } = require("./lib/forms");
const { storedShard, shardFor, openConversation, drawnMessages } = require("./lib/chat");
const { CATALOGUE_PATH, addGif, storedCatalogue } = require("./lib/gifs");
const { inModules } = require("./lib/in-page");
const { otherWindow } = require("./lib/windows");

const ALA = "PLX-610001";
const BARTEK = "PLX-610002";
const CELINA = "PLX-610003";
const SEEN_WITHIN = { timeout: 10_000 }; // the account document is read again every few seconds

// Every text the status line `id` shows from now on, kept in the page: the chat timer clears a
// success text within a second, sooner than a test may look.
function seedFriends(store) {
  return seedAccounts(store, TEST_SECRET_KEY, {
    users: [
      { id: ALA, nick: "Ala", password: "x", friends: [BARTEK] },
      { id: BARTEK, nick: "Bartek", password: "x", friends: [ALA] },
    ],
  });
}

function seedThree(store) {
  return seedAccounts(store, TEST_SECRET_KEY, {
    users: [
      { id: ALA, nick: "Ala", email: "ala@example.pl", password: "x" },
      { id: BARTEK, nick: "Bartek", email: "bartek@example.pl", password: "x" },
      { id: CELINA, nick: "Celina", email: "celina@example.pl", password: "x" },
    ],
  });
}

test("two new users register and verify from pages that loaded before the other's save", async ({ store, openApp, browser }) => {
  test.setTimeout(90_000);
  const a = await openLoaded(openApp);
  const b = await otherWindow(browser, a);
  try {
    await fillRegistration(a, { nick: "Ala", email: "ala@example.pl", password: "hasło-ali", birth: "2000-01-02" });
    await fillRegistration(b.page, { nick: "Bartek", email: "bartek@example.pl", password: "hasło-bartka", birth: "2001-02-03", id: "PLX-777777" });
    await pressRegister(a);
    await expectStatus(a, "regStatus", /^Konto utworzone\./, true);
    await pressRegister(b.page);
    await expectStatus(b.page, "regStatus", "Konto utworzone. Twoje ID: PLX-777777. Sprawdź e-mail z kodem weryfikacyjnym.", true);

    // Each refusal is decided on the latest version, which the page did not hold before.
    await fillRegistration(a, { nick: "Ktoś", email: "BARTEK@example.pl", password: "hasło-123", birth: "2000-01-01" });
    await pressRegister(a);
    await expectStatus(a, "regStatus", "Konto z takim mailem już istnieje.", false);
    await fillRegistration(a, { nick: "Ktoś", email: "ktos@example.pl", password: "hasło-123", birth: "2000-01-01", id: "plx-777777" });
    await pressRegister(a);
    await expectStatus(a, "regStatus", "Wybrane ID jest już zajęte. Zmień ID.", false);

    await submitCode(a, "ala@example.pl", await mailedCode(store, "ala@example.pl"));
    await expectStatus(a, "verifyStatus", "Konto zweryfikowane. Możesz się zalogować.", true);
    await submitCode(b.page, "bartek@example.pl", await mailedCode(store, "bartek@example.pl"));
    await expectStatus(b.page, "verifyStatus", "Konto zweryfikowane. Możesz się zalogować.", true);
    await submitCode(b.page, "ala@example.pl", "000000");
    await expectStatus(b.page, "verifyStatus", "Konto jest już zweryfikowane.", true);

    const stored = await storedAccounts(store);
    const users = Object.values(stored).filter((record) => typeof record.id === "string");
    expect(users.map((user) => [user.nick, user.verified]).sort()).toEqual([["Ala", true], ["Bartek", true]]);
  } finally {
    await b.close();
  }
});

test("the same e-mail registered on two pages at the same moment makes one account", async ({ store, openApp, browser }) => {
  test.setTimeout(60_000);
  const a = await openLoaded(openApp);
  const b = await otherWindow(browser, a);
  try {
    for (const page of [a, b.page]) {
      await fillRegistration(page, { nick: "Ola", email: "ola@example.pl", password: "hasło-123", birth: "2000-01-01" });
    }
    await Promise.all([pressRegister(a), pressRegister(b.page)]);
    const texts = [];
    for (const page of [a, b.page]) {
      await expect(page.locator("#regStatus")).not.toHaveText(/^(|Wysyłanie…)$/, { timeout: 15_000 });
      texts.push((await page.locator("#regStatus").textContent()).replace(/PLX-\d+/, "PLX-…"));
    }
    expect(texts.sort()).toEqual([
      "Konto utworzone. Twoje ID: PLX-…. Sprawdź e-mail z kodem weryfikacyjnym.",
      "Konto z takim mailem już istnieje.",
    ]);
    const stored = await storedAccounts(store);
    expect(Object.keys(stored).filter((key) => key.startsWith("PLX-"))).toHaveLength(1);
  } finally {
    await b.close();
  }
});

test("friendships, groups, blocks and unblocks made on one page reach the other open page", async ({ store, openApp, browser }) => {
  test.setTimeout(90_000);
  await seedThree(store);
  const a = await openLoaded(openApp);
  await signIn(a, ALA, "x");
  const b = await otherWindow(browser, a);
  try {
    await signIn(b.page, BARTEK, "x");
    // Dawid registers after both pages loaded; Ala finds him at once.
    const doc = await storedAccounts(store);
    doc["PLX-610004"] = { ...doc[CELINA], id: "PLX-610004", nick: "Dawid", email_enc: undefined, email: "dawid@example.pl" };
    await store.seed("kwverify.json", JSON.stringify(doc, null, 2), "Plotnix – new account");

    await a.getByRole("button", { name: "Znajomi / Blokowani" }).click();
    await pressAction(a, ACTIONS.addFriend, "dawid@example.pl");
    await expectStatus(a, "friendsStatus", "Dodano do znajomych.", true);
    await pressAction(a, ACTIONS.addFriend, BARTEK);
    await expectStatus(a, "friendsStatus", "Dodano do znajomych.", true);

    await b.page.getByRole("button", { name: "Grupy" }).click();
    await b.page.locator("#groupKickInput").fill("half-typed");
    await expect(b.page.locator("#chatFriendsList .list-item")).toHaveText([`Ala [${ALA}]`], SEEN_WITHIN);
    await pressAction(b.page, ACTIONS.createGroup, "Paczka");
    await expectStatus(b.page, "groupsStatus", "Grupa utworzona.", true);
    await pressAction(b.page, ACTIONS.addMember, ALA);
    await expectStatus(b.page, "groupsStatus", "Dodano do grupy.", true);
    await expect(a.locator("#groupsList .list-item")).toHaveText([/^Paczka \[GRP-\d+\]$/], SEEN_WITHIN);

    // A block made on Ala's page refuses Bartek's send on his open page; the unblock lifts it.
    await openConversation(b.page, "Ala");
    await a.locator("#blockInput").fill(BARTEK);
    await a.getByRole("button", { name: "Zablokuj", exact: true }).click();
    await expectStatus(a, "blockStatus", /^Użytkownik zablokowany\./, true);
    await b.page.locator("#chatText").fill("widzisz mnie?");
    await b.page.getByRole("button", { name: "Wyślij tekst" }).click();
    await expectStatus(b.page, "chatStatus", "Nie możesz wysłać – między wami jest blokada (Ty lub on).", false);
    await a.locator("#blockedList .list-item", { hasText: BARTEK }).click();
    await pressAction(a, ACTIONS.unblock);
    await expectStatus(a, "blockStatus", "Użytkownik odblokowany.", true);
    await recordStatusTexts(b.page, "chatStatus");
    await b.page.getByRole("button", { name: "Wyślij tekst" }).click();
    await expect.poll(() => recordedStatusTexts(b.page)).toEqual(["Wysyłanie…", "Wiadomość wysłana."]);

    // The redraws kept what Bartek typed and chose.
    expect(await b.page.locator("#groupKickInput").inputValue()).toBe("half-typed");
    await expect(b.page.locator("#chatFriendsList .list-item.selected")).toHaveText([`Ala [${ALA}]`]);
    expect(await listItemTexts(a, "blockedList")).toEqual([]);
  } finally {
    await b.close();
  }
});

test("two people writing at the same moment both send, and both messages show in both windows", async ({ store, openApp, browser }) => {
  test.setTimeout(60_000);
  await seedFriends(store);
  const a = await openLoaded(openApp);
  await signIn(a, ALA, "x");
  const b = await otherWindow(browser, a);
  try {
    await signIn(b.page, BARTEK, "x");
    await openConversation(a, "Bartek");
    await openConversation(b.page, "Ala");
    await a.locator("#chatText").fill("od Ali");
    await b.page.locator("#chatText").fill("od Bartka");
    for (const page of [a, b.page]) await recordStatusTexts(page, "chatStatus");
    await Promise.all([
      a.getByRole("button", { name: "Wyślij tekst" }).click(),
      b.page.getByRole("button", { name: "Wyślij tekst" }).click(),
    ]);
    for (const page of [a, b.page]) {
      await expect.poll(() => recordedStatusTexts(page)).toEqual(["Wysyłanie…", "Wiadomość wysłana."]);
      await expect.poll(async () => (await drawnMessages(page)).map((m) => m.text).sort(), SEEN_WITHIN).toEqual(["od Ali", "od Bartka"]);
    }
    const stored = await storedShard(store, shardFor("user", ALA, BARTEK));
    // Both stored, each encrypted to the other (both people have keys since their sign-in).
    expect(stored.map((message) => [message.from, message.text]).sort()).toEqual([[ALA, "[wiadomość zaszyfrowana]"], [BARTEK, "[wiadomość zaszyfrowana]"]]);
  } finally {
    await b.close();
  }
});

test("when every try is refused the failure says so, stays on screen and leaves memory as stored", async ({ store, openApp }) => {
  await seedFriends(store);
  const page = await openLoaded(openApp);
  await signIn(page, ALA, "x");
  const accountPut = { method: "PUT", path: store.contentsPath("kwverify.json"), status: 409 };

  // Two refused writes are tried again unseen; five are the end.
  await page.getByRole("button", { name: "Grupy" }).click();
  await store.inject({ ...accountPut, count: 2 });
  await pressAction(page, ACTIONS.createGroup, "Pierwsza");
  await expectStatus(page, "groupsStatus", "Grupa utworzona.", true);
  await store.inject({ ...accountPut, count: 5 });
  await pressAction(page, ACTIONS.createGroup, "Druga");
  await expectStatus(page, "groupsStatus", "Błąd: Błąd zapisu GitHub (409). Spróbuj ponownie.", false);
  expect(await listItemTexts(page, "groupsList")).toEqual([expect.stringMatching(/^Pierwsza /)]);
  expect(await inModules(page, (m) => Object.values(m.accountDoc._groups).map((group) => group.name))).toEqual(["Pierwsza"]);
  await pressAction(page, ACTIONS.createGroup, "Druga");
  await expectStatus(page, "groupsStatus", "Grupa utworzona.", true);
  expect(Object.values((await storedAccounts(store))._groups).map((group) => group.name)).toEqual(["Pierwsza", "Druga"]);

  // A chat failure text outlives the chat timer's redraws, until the next action in the chat.
  await openConversation(page, "Bartek");
  await store.inject({ method: "PUT", path: store.contentsPath(shardFor("user", ALA, BARTEK)), status: 409, count: 5 });
  await page.locator("#chatText").fill("hej");
  await page.getByRole("button", { name: "Wyślij tekst" }).click();
  const failure = "Błąd zapisu wiadomości: Błąd zapisu czatu GitHub (409). Spróbuj ponownie.";
  await expectStatus(page, "chatStatus", failure, false);
  await page.waitForTimeout(2500); // two chat timer ticks
  await expectStatus(page, "chatStatus", failure, false);
  expect(await drawnMessages(page)).toEqual([]);
  await recordStatusTexts(page, "chatStatus");
  await page.getByRole("button", { name: "Wyślij tekst" }).click();
  await expect.poll(() => recordedStatusTexts(page)).toEqual(["Wysyłanie…", "Wiadomość wysłana."]);
  expect((await storedShard(store, shardFor("user", ALA, BARTEK))).map((message) => message.text)).toEqual(["hej"]);
});

test("a GIF add tried again after a failure, or beside another page's add, is stored once", async ({ store, openApp, browser }) => {
  test.setTimeout(60_000);
  await seedFriends(store);
  const a = await openLoaded(openApp);
  await signIn(a, ALA, "x");
  const b = await otherWindow(browser, a);
  try {
    await signIn(b.page, BARTEK, "x");
    for (const [page, partner] of [[a, "Bartek"], [b.page, "Ala"]]) {
      await openConversation(page, partner);
      await page.getByRole("button", { name: "GIF", exact: true }).click();
    }
    await addGif(b.page, { title: "pies" });
    await expectStatus(b.page, "gifUploadStatus", "GIF dodany.", true);

    await store.inject({ method: "PUT", path: store.contentsPath(CATALOGUE_PATH), status: 409, count: 5 });
    await addGif(a, { title: "kot" });
    await expectStatus(a, "gifUploadStatus", "Błąd wysyłania GIF-a: Błąd zapisu GIF meta (409) Spróbuj ponownie.", false);
    await a.getByRole("button", { name: "Wyślij GIF", exact: true }).click();
    await expectStatus(a, "gifUploadStatus", "GIF dodany.", true);

    const catalogue = await storedCatalogue(store);
    expect(catalogue.map((record) => record.title)).toEqual(["pies", "kot"]);
    expect(await store.storedPaths("gifs")).toHaveLength(3); // two images and the catalogue
  } finally {
    await b.close();
  }
});
