// Unread marks, the title count and notifications of conversations that are not open: two
// users in two windows on one store, and another client's writes seeded into the store.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { seedAccounts, openLoaded, signIn } = require("./lib/accounts");
const { messageRecord, seedShard, shardFor, openConversation, pauseTimers } = require("./lib/chat");
const { inModules, waitInModules } = require("./lib/in-page");
const { recordStatusTexts, recordedStatusTexts } = require("./lib/forms");

const ALA = "PLX-100001";
const OLA = "PLX-100002";
const GROUP = "GRP-100001";
const ACCOUNTS = {
  users: [
    { id: ALA, nick: "Ala", password: "x", friends: [OLA], groups: [GROUP] },
    { id: OLA, nick: "Ola", password: "x", friends: [ALA], groups: [GROUP] },
  ],
  groups: { [GROUP]: { id: GROUP, name: "Paczka", owner: ALA, moderators: [], members: [ALA, OLA] } },
};
const TITLE = "Plotnix Retro 2006";
// The unread marks of a quiet community show within 7 s.
const CHECK_WINDOW_MS = 7_000;

function recordNotifications() {
  const Native = window.Notification;
  window.shownNotifications = [];
  window.Notification = class extends Native {
    constructor(title, options) {
      super(title, options);
      window.shownNotifications.push({ title, ...options });
    }
  };
}

const shown = (page) => page.evaluate(() => window.shownNotifications);
const chatItem = (page, name) => page.locator("#chatSidebar .list-item", { hasText: name });
const GROUP_SHARD = shardFor("group", ALA, GROUP);
// True once the check that read the group's shard has finished (counted and drawn).
const groupChecked = (page) => inModules(page, (m, file) => m.chatLoaded[file] === true && !m.repositoryWatchBusy(), GROUP_SHARD);
const oldMessage = (id, fields) => messageRecord({ id, from: OLA, to: ALA, text: "dawno", time: "2024-01-01T00:00:00.000Z", ...fields });

// Runs the paused clock over one check window and waits until the check it started has ended.
async function runCheckWindow(page) {
  await page.clock.runFor(CHECK_WINDOW_MS);
  await expect.poll(() => inModules(page, (m) => !m.repositoryWatchBusy())).toBe(true);
}

// Opens the page with a paused fake clock and signs in; the first check runs at sign-in.
async function signedInPaused(page, openApp, id) {
  await page.clock.install();
  await openLoaded(openApp);
  await signIn(page, id, "x");
  await pauseTimers(page);
}

test("a message in another conversation is marked and counted within the check window, notified once, and cleared on opening", async ({ store, page, browser, openApp }) => {
  test.setTimeout(60_000); // two windows signing in on a busy machine
  await seedAccounts(store, TEST_SECRET_KEY, ACCOUNTS);
  await seedShard(store, shardFor("user", ALA, OLA), [oldMessage("OLD-1")]);
  await page.context().grantPermissions(["notifications"]);
  await page.context().addInitScript(recordNotifications);
  await signedInPaused(page, openApp, ALA);

  // No last-seen time yet: the old message is unread, but history is never notified.
  await openConversation(page, "Paczka");
  await expect(chatItem(page, "Ola")).toContainText("Ola (1 nowe) [PLX-100002]");
  await expect(page).toHaveTitle("(1) " + TITLE);
  await openConversation(page, "Ola");
  await expect(chatItem(page, "Ola")).not.toContainText("nowe");
  await expect(page).toHaveTitle(TITLE);
  await openConversation(page, "Paczka");

  const olaContext = await browser.newContext();
  try {
    const ola = await olaContext.newPage();
    await ola.goto(page.url());
    await waitInModules(ola, (m) => m.gifsLoaded);
    await signIn(ola, OLA, "x");
    const send = async (conversation, text) => {
      await openConversation(ola, conversation);
      await ola.locator("#chatText").fill(text);
      await recordStatusTexts(ola, "chatStatus");
      await ola.getByRole("button", { name: "Wyślij tekst" }).click();
      await expect.poll(() => recordedStatusTexts(ola)).toEqual(["Wysyłanie…", "Wiadomość wysłana."]);
    };

    await send("Ala", "Cześć Ala!");
    await send("Ala", "Jesteś?");
    await runCheckWindow(page);
    await expect(chatItem(page, "Ola")).toContainText("(2 nowe)");
    await expect(page).toHaveTitle("(2) " + TITLE);
    expect(await shown(page)).toEqual([
      { title: "Nowa wiadomość od Ola", body: "Cześć Ala!" },
      { title: "Nowa wiadomość od Ola", body: "Jesteś?" },
    ]);

    // The open group stays unmarked; its new message is drawn and notified once.
    await send("Paczka", "Do wszystkich");
    await runCheckWindow(page);
    await expect(page.locator("#chatMessages .msg")).toHaveCount(1);
    await expect(chatItem(page, "Paczka")).not.toContainText("nowe");
    await expect(page).toHaveTitle("(2) " + TITLE);
    expect((await shown(page)).slice(2)).toEqual([{ title: "Nowa wiadomość w grupie Paczka", body: "Ola: Do wszystkich" }]);

    // Opening the conversation marks it read, and it stays read at the next checks.
    await openConversation(page, "Ola");
    await expect(page.locator("#chatMessages .msg")).toHaveCount(3);
    await expect(chatItem(page, "Ola")).not.toContainText("nowe");
    await expect(page).toHaveTitle(TITLE);
    await openConversation(page, "Paczka");
    await runCheckWindow(page);
    await expect(page.locator("#chatMessages .msg")).toHaveCount(1);
    await expect(chatItem(page, "Ola")).not.toContainText("nowe");
    await expect(page).toHaveTitle(TITLE);
    expect(await shown(page)).toHaveLength(3);
  } finally {
    await olaContext.close();
  }
});

test("a check notifies only the newest few; last-seen times outlive a reload and their loss only marks messages unread again", async ({ store, page, openApp }) => {
  await seedAccounts(store, TEST_SECRET_KEY, ACCOUNTS);
  await page.context().grantPermissions(["notifications"]);
  await page.context().addInitScript(recordNotifications);
  await signedInPaused(page, openApp, ALA);
  await expect.poll(() => groupChecked(page)).toBe(true);

  // Another client stores five group messages at once (the shard did not exist before).
  const start = Date.now();
  const burst = Array.from({ length: 5 }, (_, i) => messageRecord({
    id: `MSG-B${i}`, from: OLA, group: GROUP, text: `nr ${i}`, time: new Date(start + i * 1000).toISOString(),
  }));
  await seedShard(store, GROUP_SHARD, burst);
  await page.clock.runFor(CHECK_WINDOW_MS);
  await expect(chatItem(page, "Paczka")).toContainText("Paczka (5 nowe)");
  await expect(page).toHaveTitle("(5) " + TITLE);
  expect(await shown(page)).toEqual(["nr 2", "nr 3", "nr 4"].map((text) => ({ title: "Nowa wiadomość w grupie Paczka", body: "Ola: " + text })));
  await runCheckWindow(page);
  expect(await shown(page)).toHaveLength(3);

  await openConversation(page, "Paczka");
  await expect(page).toHaveTitle(TITLE);
  expect(await page.evaluate((id) => JSON.parse(localStorage.getItem("plotnix.lastSeen." + id)), ALA))
    .toEqual({ ["GRP:" + GROUP]: start + 4000 });

  // After a reload the group is still read, and nothing is notified again.
  await page.clock.resume();
  await page.reload();
  await waitInModules(page, (m) => m.gifsLoaded);
  await signIn(page, ALA, "x");
  await page.getByRole("button", { name: "Czat" }).click();
  await expect.poll(() => groupChecked(page)).toBe(true);
  await expect(chatItem(page, "Paczka")).toHaveText("Paczka [GRP-100001]");
  await expect(page).toHaveTitle(TITLE);

  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await waitInModules(page, (m) => m.gifsLoaded);
  await signIn(page, ALA, "x");
  await page.getByRole("button", { name: "Czat" }).click();
  await expect(chatItem(page, "Paczka")).toContainText("(5 nowe)");
  await expect(page).toHaveTitle("(5) " + TITLE);
  expect(await shown(page)).toEqual([]);
});

test("back in \"Czat\", the open conversation shows at once what the checks read meanwhile, without its mark", async ({ store, page, openApp }) => {
  const DM_SHARD = shardFor("user", ALA, OLA);
  await seedAccounts(store, TEST_SECRET_KEY, ACCOUNTS);
  await seedShard(store, DM_SHARD, [oldMessage("OLD-1")]);
  await signedInPaused(page, openApp, ALA);
  await openConversation(page, "Ola");
  await expect(page.locator("#chatMessages .msg")).toHaveCount(1);
  await expect(chatItem(page, "Ola")).not.toContainText("nowe");

  // Away in the profile, another client's message arrives; the checks read it and mark it.
  await page.getByRole("button", { name: "Profil" }).click();
  await seedShard(store, DM_SHARD, [oldMessage("OLD-1"), messageRecord({ id: "NEW-1", from: OLA, to: ALA, text: "Wróciłaś?", time: new Date().toISOString() })]);
  await runCheckWindow(page);
  await expect(chatItem(page, "Ola")).toContainText("(1 nowe)");
  await expect(page).toHaveTitle("(1) " + TITLE);
  await store.reset();

  // With the clock paused no tick comes: what shows is drawn by the return itself, from what
  // the page holds, and the mark goes as the conversation is in sight.
  await page.getByRole("button", { name: "Czat" }).click();
  await expect(page.locator("#chatMessages .bubble")).toHaveText(["dawnoZgłoś wiadomość", "Wróciłaś?Zgłoś wiadomość"]);
  await expect(chatItem(page, "Ola")).not.toContainText("nowe");
  await expect(page).toHaveTitle(TITLE);
  expect((await store.requests()).filter((request) => request.path.includes(DM_SHARD))).toEqual([]);
});
