// Friends and blocks: the refusals in their order, the mutual friendship and the one-sided
// block as stored, the block test, and failed saves that keep the change and the selection.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { ACCOUNT_PATH, seedAccounts, storedAccounts, openSignedIn } = require("./lib/accounts");
const { ACTIONS, pressAction: press, expectStatus, listItemTexts: itemTexts } = require("./lib/forms");
const { inModules } = require("./lib/in-page");

const { addFriend: ADD, removeFriend: REMOVE, block: BLOCK, unblock: UNBLOCK } = ACTIONS;

const ME = "PLX-200001";
const OLA = "PLX-200002";
const GONE = "PLX-200003";   // deleted
const BLOCKER = "PLX-200004"; // banned, unverified, blocks ME
const BARE = "PLX-200005";   // a record without its lists and flags
const BANNED = "PLX-200006"; // banned, blocks nobody

const BARE_MEMBERS = { friends: undefined, blockedUsers: undefined, groups: undefined, ownedGroups: undefined, moderatorGroups: undefined, deleted: undefined, banned: undefined };

function users(overrides = {}) {
  const base = [
    { id: ME, nick: "Ja", email: "me@example.pl", password: "x" },
    { id: OLA, nick: "Ola", email: "Ola@Example.pl" },
    { id: GONE, nick: "Usunięty", email: "gone@example.pl", deleted: true },
    { id: BLOCKER, nick: "Zły", banned: true, verified: false, verifyCode: "123456", blockedUsers: [ME] },
    { id: BARE, nick: "Goły", ...BARE_MEMBERS },
    { id: BANNED, nick: "Ban", banned: true },
  ];
  return base.map((user) => ({ ...user, ...overrides[user.id] }));
}

async function signedIn(store, openApp, overrides) {
  await seedAccounts(store, TEST_SECRET_KEY, { users: users(overrides) });
  const page = await openSignedIn(openApp, ME, "x");
  await page.getByRole("button", { name: "Znajomi / Blokowani" }).click();
  return page;
}

test("adding, blocking, removing and unblocking: refusals in their order, nothing saved", async ({ store, openApp }) => {
  const page = await signedIn(store, openApp);
  const cases = [
    [ADD, "", "Wpisz ID lub e-mail."],
    [ADD, "   ", "Wpisz ID lub e-mail."],
    [ADD, "200002", "Nie znaleziono takiego użytkownika."], // without the prefix it is an e-mail
    [ADD, "nikt@example.pl", "Nie znaleziono takiego użytkownika."],
    [ADD, "plx-200003", "To konto jest usunięte."],
    [ADD, " ME@example.PL ", "Nie możesz dodać siebie."],
    [ADD, "plx-200001", "Nie możesz dodać siebie."],
    [BLOCK, "", "Wpisz ID lub e-mail."],
    [BLOCK, "nikt@example.pl", "Nie znaleziono użytkownika."],
    [BLOCK, "PLX-299999", "Nie znaleziono użytkownika."],
    [BLOCK, "Me@Example.pl", "Nie możesz zablokować siebie."],
    [REMOVE, "", "Zaznacz znajomego."],
    [UNBLOCK, "", "Zaznacz kogo odblokować."],
  ];
  for (const [action, input, text] of cases) {
    await press(page, action, input);
    await expectStatus(page, action.status, text, false);
  }

  // "Deleted" is checked before "self".
  await inModules(page, (m, me) => { m.getUserById(me).deleted = true; }, ME);
  await press(page, ADD, ME);
  await expectStatus(page, "friendsStatus", "To konto jest usunięte.", false);
  // A selected friend whose record has gone.
  await inModules(page, (m) => { m.selectFriend("PLX-299999"); });
  await press(page, REMOVE);
  await expectStatus(page, "friendsStatus", "Nie znaleziono wybranego znajomego.", false);

  expect(await store.commitMessages()).toEqual(["Plotnix – login", "seed accounts"]);
});

test("a friendship is stored on both sides; adding again says so and stores nothing; removing clears both and the selection", async ({ store, openApp }) => {
  const page = await signedIn(store, openApp);
  await press(page, ADD, "OLA@example.pl");
  await expectStatus(page, "friendsStatus", "Dodano do znajomych.", true);
  await expect(page.locator("#friendInput")).toHaveValue("OLA@example.pl");
  expect(await itemTexts(page, "friendsList")).toEqual([`Ola [${OLA}]`]);
  let stored = await storedAccounts(store);
  expect([stored[ME].friends, stored[OLA].friends]).toEqual([[OLA], [ME]]);

  const commitsBefore = (await store.commitMessages()).length;
  await press(page, ADD, "OLA@example.pl");
  await expectStatus(page, "friendsStatus", "Jesteście już znajomymi.", true);
  expect((await store.commitMessages()).length).toBe(commitsBefore);
  // Banned, unverified, blocking the acting user, or without lists: all are added.
  for (const who of ["plx-200004", BARE]) {
    await press(page, ADD, who);
    await expect(page.locator("#friendsStatus")).toHaveText("Dodano do znajomych.");
  }
  await expect(page.locator("#friendsList .list-item")).toHaveCount(3);
  stored = await storedAccounts(store);
  expect(stored[ME].friends).toEqual([OLA, BLOCKER, BARE]);
  expect([stored[OLA].friends, stored[BLOCKER].friends, stored[BLOCKER].blockedUsers]).toEqual([[ME], [ME], [ME]]);
  expect(stored[BARE]).toMatchObject({ friends: [ME], blockedUsers: [], groups: [], ownedGroups: [], moderatorGroups: [], deleted: false, banned: false });

  await page.locator("#friendsList .list-item", { hasText: "Ola" }).click();
  await press(page, REMOVE);
  await expectStatus(page, "friendsStatus", "Usunięto ze znajomych.", true);
  expect(await itemTexts(page, "friendsList")).toEqual([`Zły (ZBANOWANY) [${BLOCKER}]`, `Goły [${BARE}]`]);
  expect(await itemTexts(page, "chatFriendsList")).toEqual([`Zły (ZBANOWANY) [${BLOCKER}]`, `Goły [${BARE}]`]);
  expect(await inModules(page, (m) => m.selectedFriend())).toBe(null);
  stored = await storedAccounts(store);
  expect([stored[ME].friends, stored[OLA].friends]).toEqual([[BLOCKER, BARE], []]);
  expect((await store.commitMessages()).slice(0, 5)).toEqual([
    "Plotnix – remove friend", "Plotnix – add friend", "Plotnix – add friend", "Plotnix – add friend", "Plotnix – login",
  ]);
});

test("a block is stored on the blocker's side only and keeps the friendship; unblocking needs no record", async ({ store, openApp }) => {
  const page = await signedIn(store, openApp, {
    [ME]: { friends: [OLA], blockedUsers: ["PLX-288888"] },
    [OLA]: { friends: [ME] },
  });
  const olaBefore = (await storedAccounts(store))[OLA];

  await press(page, BLOCK, "ola@example.pl");
  await expectStatus(page, "blockStatus", "Użytkownik zablokowany. Ani Ty, ani on nie możecie pisać dopóki ktoś nie odblokuje.", true);
  await expect(page.locator("#blockInput")).toHaveValue("ola@example.pl");
  await press(page, BLOCK, GONE); // deleted accounts can be blocked
  await press(page, BLOCK, OLA);  // already blocked: listed once, nothing stored
  await expectStatus(page, "blockStatus", "Ten użytkownik jest już zablokowany.", true);
  await expect(page.locator("#blockedList .list-item")).toHaveCount(3);
  let stored = await storedAccounts(store);
  expect(stored[ME].blockedUsers).toEqual(["PLX-288888", OLA, GONE]);
  expect(stored[ME].friends).toEqual([OLA]);
  expect(stored[OLA]).toEqual(olaBefore);
  expect(await inModules(page, (m, [a, b]) => m.isBlockedBetween(a, b), [OLA, ME])).toBe(true);

  await page.locator("#blockedList .list-item", { hasText: "(nieznany)" }).click();
  await press(page, UNBLOCK);
  await expectStatus(page, "blockStatus", "Użytkownik odblokowany.", true);
  expect(await itemTexts(page, "blockedList")).toEqual([`Ola [${OLA}]`, `Usunięty [${GONE}]`]);
  expect(await inModules(page, (m) => m.selectedBlocked())).toBe(null);
  await page.locator("#blockedList .list-item", { hasText: "Ola" }).click();
  await press(page, UNBLOCK);
  await expect(page.locator("#blockedList .list-item")).toHaveCount(1);
  expect(await inModules(page, (m, [a, b]) => m.isBlockedBetween(a, b), [OLA, ME])).toBe(false);

  stored = await storedAccounts(store);
  expect(stored[ME].blockedUsers).toEqual([GONE]);
  expect((await store.commitMessages()).slice(0, 5)).toEqual([
    "Plotnix – unblock user", "Plotnix – unblock user", "Plotnix – block user", "Plotnix – block user", "Plotnix – login",
  ]);
});

test("the block test", async ({ store, openApp }) => {
  const page = await signedIn(store, openApp);
  const cases = [
    [ME, OLA, false],
    [ME, BANNED, false],   // a ban is no block
    [BARE, ME, false],     // a record without lists
    [ME, "PLX-299999", true],
    ["PLX-299999", ME, true],
    [ME, BLOCKER, true],   // the other side blocks
    [BLOCKER, ME, true],   // this side blocks
    [ME, GONE, true],      // deleted
    [GONE, OLA, true],
  ];
  const answers = await inModules(page, (m, pairs) => pairs.map(([a, b]) => m.isBlockedBetween(a, b)), cases);
  expect(answers.map((answer, i) => [...cases[i].slice(0, 2), answer])).toEqual(cases);
  // Both records are completed.
  expect(await inModules(page, (m, id) => m.getUserById(id).blockedUsers, BARE)).toEqual([]);
});

test("a failed save keeps the selection and leaves memory as stored; the same action then succeeds", async ({ store, openApp }) => {
  const page = await signedIn(store, openApp, {
    [ME]: { friends: [OLA], blockedUsers: [BLOCKER] },
    [OLA]: { friends: [ME] },
  });
  const failNextSave = () => store.inject({ method: "PUT", path: store.contentsPath(ACCOUNT_PATH), status: 500 });

  await page.locator("#friendsList .list-item").click();
  await failNextSave();
  await press(page, REMOVE);
  await expectStatus(page, "friendsStatus", "Błąd: Błąd zapisu GitHub (500).", false);
  await page.locator("#blockedList .list-item").click();
  await failNextSave();
  await press(page, UNBLOCK);
  await expectStatus(page, "blockStatus", "Błąd: Błąd zapisu GitHub (500).", false);

  expect(await inModules(page, (m) => [m.selectedFriend(), m.selectedBlocked()])).toEqual([OLA, BLOCKER]);
  expect(await inModules(page, (m, me) => [m.getUserById(me).friends, m.getUserById(me).blockedUsers], ME)).toEqual([[OLA], [BLOCKER]]);
  await expect(page.locator("#friendsList .list-item")).toHaveText(`Ola [${OLA}]`);
  await expect(page.locator("#blockedList .list-item")).toHaveText(`Zły (ZBANOWANY) [${BLOCKER}]`);
  expect((await storedAccounts(store))[ME].friends).toEqual([OLA]);

  // The same actions again, on the kept selections, are stored.
  await press(page, REMOVE);
  await expectStatus(page, "friendsStatus", "Usunięto ze znajomych.", true);
  await page.locator("#blockedList .list-item").click();
  await press(page, UNBLOCK);
  await expectStatus(page, "blockStatus", "Użytkownik odblokowany.", true);
  const stored = await storedAccounts(store);
  expect([stored[ME].friends, stored[OLA].friends, stored[ME].blockedUsers]).toEqual([[], [], []]);
});
