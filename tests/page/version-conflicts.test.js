// Writes refused because the file moved on, as the hosted service refuses them: a 422 about
// the sha is a version conflict and the action runs again, a 422 about anything else is not; a
// write that meets another writer's version really stored meanwhile is tried again on that
// version and keeps both changes. Through the page's own sends and account actions.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { ACCOUNT_PATH, seedAccounts, storedAccounts, openSignedIn } = require("./lib/accounts");
const { expectStatus, recordStatusTexts, recordedStatusTexts } = require("./lib/forms");
const { messageRecord, seedShard, storedShard, shardFor, openConversation } = require("./lib/chat");

const ALA = "PLX-620001";
const BARTEK = "PLX-620002";
const CELINA = "PLX-620003";
const SHARD = shardFor("user", ALA, BARTEK);
// The hosted service's texts of a 422: the one about the sha, and one about another member.
const SHA_NOT_SUPPLIED = 'Invalid request.\n\n"sha" wasn\'t supplied.';
const CONTENT_NOT_SUPPLIED = 'Invalid request.\n\n"content" wasn\'t supplied.';

const fromBartek = messageRecord({ id: "MSG-1-1", from: BARTEK, to: ALA, text: "od Bartka", time: "2024-01-02T03:04:05.000Z" });

async function signedInAla(store, openApp) {
  await seedAccounts(store, TEST_SECRET_KEY, {
    users: [
      { id: ALA, nick: "Ala", password: "x", friends: [BARTEK] },
      { id: BARTEK, nick: "Bartek", password: "x", friends: [ALA] },
    ],
  });
  return openSignedIn(openApp, ALA, "x");
}

// Each action: the file it writes, how to get ready for it and press it (without waiting for
// its outcome), its success text, the text of a write refused with `status`, and how many
// times it is stored.
const SEND = {
  name: "a send",
  path: SHARD,
  ready: (page) => openConversation(page, "Bartek"),
  press: async (page) => {
    await page.locator("#chatText").fill("od Ali");
    await recordStatusTexts(page, "chatStatus"); // the chat timer clears a success text within a second
    await page.getByRole("button", { name: "Wyślij tekst" }).click();
  },
  expectDone: (page) => expect.poll(() => recordedStatusTexts(page)).toEqual(["Wysyłanie…", "Wiadomość wysłana."]),
  expectRefused: (page, status) => expectStatus(page, "chatStatus", `Błąd zapisu wiadomości: Błąd zapisu czatu GitHub (${status}).`, false),
  stored: async (store) => ((await storedShard(store, SHARD)) || []).filter((m) => m.text === "od Ali").length,
};
const CREATE_GROUP = {
  name: "an account action",
  path: ACCOUNT_PATH,
  ready: (page) => page.getByRole("button", { name: "Grupy" }).click(),
  press: async (page) => {
    await page.locator("#groupName").fill("Paczka");
    await page.getByRole("button", { name: "Stwórz grupę", exact: true }).click();
  },
  expectDone: (page) => expectStatus(page, "groupsStatus", "Grupa utworzona.", true),
  expectRefused: (page, status) => expectStatus(page, "groupsStatus", `Błąd: Błąd zapisu GitHub (${status}).`, false),
  stored: async (store) => Object.values((await storedAccounts(store))._groups).filter((g) => g.name === "Paczka").length,
};

// The statuses of the writes of `path` from now on, as the store answered them.
async function writeStatuses(store, path) {
  return (await store.requests()).filter((r) => r.method === "PUT" && r.path === store.contentsPath(path)).map((r) => r.status);
}

for (const action of [SEND, CREATE_GROUP]) {
  test(`${action.name}: a 422 about the sha is tried again, a 422 about anything else is not`, async ({ store, openApp }) => {
    const page = await signedInAla(store, openApp);
    await action.ready(page);

    await store.reset();
    await store.inject({ method: "PUT", path: store.contentsPath(action.path), status: 422, message: CONTENT_NOT_SUPPLIED });
    await action.press(page);
    await action.expectRefused(page, 422);
    expect(await writeStatuses(store, action.path)).toEqual([422]);
    expect(await action.stored(store)).toBe(0);

    await store.reset();
    await store.inject({ method: "PUT", path: store.contentsPath(action.path), status: 422, message: SHA_NOT_SUPPLIED });
    await action.press(page);
    await action.expectDone(page);
    expect(await writeStatuses(store, action.path)).toEqual([422, expect.any(Number)]);
    expect(await action.stored(store)).toBe(1);
  });
}

// Another writer stores its version while the page's write waits in the store; the write then
// meets that version for real (409 for a file that existed, 422 about the sha for one that
// did not) and the action runs again on it.
const bartekWrites = (store) => seedShard(store, SHARD, [fromBartek]);
const bothMessagesStored = async (store) => expect((await storedShard(store, SHARD)).map((m) => m.text)).toEqual(["od Bartka", "od Ali"]);
const CONFLICTS = [
  { name: "a send into a shard that another client appended to", action: SEND, seed: (store) => seedShard(store, SHARD, []),
    otherWriter: bartekWrites, refusal: 409, expectBoth: bothMessagesStored },
  { name: "a send into a shard that another client created", action: SEND, seed: async () => {},
    otherWriter: bartekWrites, refusal: 422, expectBoth: bothMessagesStored },
  {
    name: "an account action beside another client's new account",
    action: CREATE_GROUP,
    seed: async () => {},
    otherWriter: async (store) => {
      const doc = await storedAccounts(store);
      doc[CELINA] = { ...doc[BARTEK], id: CELINA, nick: "Celina" };
      await store.seed(ACCOUNT_PATH, JSON.stringify(doc, null, 2), "Plotnix – new account");
    },
    refusal: 409,
    expectBoth: async (store) => {
      const doc = await storedAccounts(store);
      expect(doc[CELINA]).toMatchObject({ nick: "Celina" });
      expect(Object.values(doc._groups).map((group) => group.name)).toEqual(["Paczka"]);
      expect(doc[ALA].ownedGroups).toEqual(Object.keys(doc._groups));
    },
  },
];

for (const conflict of CONFLICTS) {
  test(`a retry after a real conflict keeps the other writer's change: ${conflict.name}`, async ({ store, openApp }) => {
    await conflict.seed(store);
    const page = await signedInAla(store, openApp);
    await conflict.action.ready(page);
    await store.reset();
    await store.inject({ method: "PUT", path: store.contentsPath(conflict.action.path), delayMs: 1500 });
    await conflict.action.press(page);
    // The page's write has reached the store and waits there: the other version lands first.
    await expect.poll(() => writeStatuses(store, conflict.action.path)).toEqual([null]);
    await conflict.otherWriter(store);

    await conflict.action.expectDone(page);
    // In arrival order: the page's first write, the other writer's, the page's second.
    expect(await writeStatuses(store, conflict.action.path)).toEqual([conflict.refusal, expect.any(Number), 200]);
    await conflict.expectBoth(store);
  });
}
