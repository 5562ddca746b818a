// Desktop notifications: two users in two windows, the title and body of each kind of message,
// what is remembered, and the permission button's alerts and the state it shows.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { seedAccounts, openSignedIn, signIn } = require("./lib/accounts");
const { messageRecord, seedShard, shardFor, openConversation, pauseTimers } = require("./lib/chat");
const { inModules, waitInModules } = require("./lib/in-page");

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

// Runs in every page before its scripts: notifications are recorded as they are made, a click
// on one can be simulated, and window.focus calls are counted.
function recordNotifications() {
  const Native = window.Notification;
  window.shownNotifications = [];
  window.focusCalls = 0;
  const focus = window.focus.bind(window);
  window.focus = () => { window.focusCalls += 1; focus(); };
  window.Notification = class extends Native {
    constructor(title, options) {
      if (window.failNotifications) throw new TypeError("notifications refused");
      super(title, options);
      window.shownNotifications.push({ title, ...options });
      window.lastNotification = this;
    }
  };
}

const shown = (page) => page.evaluate(() => window.shownNotifications);

test("a message from one window appears in the other at its next tick, notified once", async ({ store, page, browser, openApp }) => {
  await seedAccounts(store, TEST_SECRET_KEY, ACCOUNTS);
  await page.context().addInitScript(recordNotifications);
  await page.clock.install();
  await openSignedIn(openApp, ALA, "x");
  await pauseTimers(page);
  const olaContext = await browser.newContext();
  try {
    await olaContext.grantPermissions(["notifications"]);
    await olaContext.addInitScript(recordNotifications);
    const ola = await olaContext.newPage();
    await ola.clock.install();
    await ola.goto(page.url());
    await waitInModules(ola, (m) => m.gifsLoaded);
    await signIn(ola, OLA, "x");
    await pauseTimers(ola);
    await openConversation(ola, "Ala");
    await openConversation(page, "Ola");

    await page.locator("#chatText").fill("Cześć Ola!");
    await page.getByRole("button", { name: "Wyślij tekst" }).click();
    await expect(page.locator("#chatStatus")).toHaveText("Wiadomość wysłana.");
    await ola.clock.runFor(1000);
    await expect(ola.locator("#chatMessages .msg .bubble")).toHaveText([/^Cześć Ola!/]);
    expect(await shown(ola)).toEqual([{ title: "Nowa wiadomość od Ala", body: "Cześć Ola!" }]);
    // A click brings the window to the front.
    await ola.evaluate(() => window.lastNotification.dispatchEvent(new Event("click")));
    expect(await ola.evaluate(() => window.focusCalls)).toBe(1);

    // Later ticks hand the message over again; it is not notified again. A call is.
    await page.getByRole("button", { name: "Zadzwoń" }).click();
    await expect(page.locator("#chatMessages .msg.me")).toHaveCount(2);
    await ola.clock.runFor(1000);
    await expect(ola.locator("#chatMessages .msg")).toHaveCount(2);
    await ola.clock.runFor(2000);
    expect(await shown(ola)).toEqual([
      { title: "Nowa wiadomość od Ala", body: "Cześć Ola!" },
      { title: "Nowa wiadomość od Ala", body: "Ala dzwoni do Ciebie." },
    ]);

    // In a group; the own answer raises nothing in its sender's window.
    await openConversation(page, "Paczka");
    await openConversation(ola, "Paczka");
    await page.locator("#chatText").fill("Do wszystkich");
    await page.getByRole("button", { name: "Wyślij tekst" }).click();
    await expect(page.locator("#chatMessages .msg.me")).toHaveCount(1);
    await ola.clock.runFor(1000);
    await expect(ola.locator("#chatMessages .msg")).toHaveCount(1);
    await ola.locator("#chatText").fill("Odpowiedź");
    await ola.getByRole("button", { name: "Wyślij tekst" }).click();
    await expect(ola.locator("#chatMessages .msg.me")).toHaveCount(1);
    await ola.clock.runFor(1000);
    expect((await shown(ola)).slice(2)).toEqual([{ title: "Nowa wiadomość w grupie Paczka", body: "Ala: Do wszystkich" }]);
    // Ala never allowed notifications: her window shows Ola's answer and raises nothing.
    await page.clock.runFor(1000);
    await expect(page.locator("#chatMessages .msg")).toHaveCount(2);
    expect(await shown(page)).toEqual([]);
  } finally {
    await olaContext.close();
  }
});

test("messages held before a conversation's first drawing raise nothing; later ones at most three a tick, the newest", async ({ store, page, openApp }) => {
  await seedAccounts(store, TEST_SECRET_KEY, ACCOUNTS);
  const fromOla = (prefix, count, startMs) => Array.from({ length: count }, (_, i) => messageRecord({
    id: `${prefix}-${i}`, from: OLA, to: ALA, text: `${prefix} ${i}`, time: new Date(startMs + i * 1000).toISOString(),
  }));
  const shard = shardFor("user", ALA, OLA);
  const held = fromOla("stara", 200, Date.UTC(2024, 0, 1));
  await seedShard(store, shard, held);
  await page.context().grantPermissions(["notifications"]);
  await page.context().addInitScript(recordNotifications);
  await page.clock.install();
  await openSignedIn(openApp, ALA, "x");
  await pauseTimers(page);
  const messages = page.locator("#chatMessages .msg");

  await openConversation(page, "Ola");
  await expect(messages).toHaveCount(200);
  await page.clock.runFor(2000);
  expect(await shown(page)).toEqual([]);

  const arrived = fromOla("nowa", 5, Date.UTC(2024, 0, 2));
  await seedShard(store, shard, [...held, ...arrived]);
  await page.clock.runFor(1000);
  await expect(messages).toHaveCount(205);
  await page.clock.runFor(2000);
  const body = (text) => ({ title: "Nowa wiadomość od Ola", body: text });
  expect(await shown(page)).toEqual([body("nowa 2"), body("nowa 3"), body("nowa 4")]);

  // The two passed over count as notified; the next message is notified alone.
  await seedShard(store, shard, [...held, ...arrived, ...fromOla("jeszcze", 1, Date.UTC(2024, 0, 3))]);
  await page.clock.runFor(1000);
  await expect(messages).toHaveCount(206);
  await page.clock.runFor(2000);
  expect(await shown(page)).toEqual([body("nowa 2"), body("nowa 3"), body("nowa 4"), body("jeszcze 0")]);
});

test("titles and bodies by kind, each message once, nothing remembered before permission", async ({ store, page, openApp, consoleErrors }) => {
  await seedAccounts(store, TEST_SECRET_KEY, ACCOUNTS);
  await page.context().addInitScript(recordNotifications);
  await openSignedIn(openApp, ALA, "x");
  const direct = (id, fields) => messageRecord({ id, from: OLA, to: ALA, time: "2024-01-01T00:00:00.000Z", ...fields });
  const inGroup = (id, fields) => messageRecord({ id, from: OLA, group: GROUP, time: "2024-01-01T00:00:00.000Z", ...fields });
  const CASES = [
    [direct("M1", { text: "[Wysłano zdjęcie]", type: "photo" }), "Nowa wiadomość od Ola", "[Wysłano zdjęcie] (zdjęcie)"],
    [direct("M2", { text: "[Wysłano nagranie głosowe]", type: "voice" }), "Nowa wiadomość od Ola", "[Wysłano nagranie głosowe] (nagranie głosowe)"],
    [direct("M3", { text: "[Wysłano plik]", type: "file" }), "Nowa wiadomość od Ola", "[Wysłano plik] (plik)"],
    [direct("M4", { text: "[GIF] kot", type: "gif" }), "Nowa wiadomość od Ola", "[GIF] kot (GIF)"],
    [direct("M5", { text: "hej", type: "naklejka" }), "Nowa wiadomość od Ola", "hej"],
    [{ ...direct("M6", { text: "bez typu" }), type: undefined }, "Nowa wiadomość od Ola", "bez typu"],
    [{ ...direct("M7", {}), text: undefined }, "Nowa wiadomość od Ola", ""],
    [inGroup("M8", { text: "[Rozpoczęto połączenie]", type: "call" }), "Nowa wiadomość w grupie Paczka", "Ola dzwoni do Ciebie."],
    [inGroup("M9", { text: "cześć" }), "Nowa wiadomość w grupie Paczka", "Ola: cześć"],
    [messageRecord({ id: "M10", from: "PLX-199999", group: "GRP-199999", text: "kto?", time: "x" }), "Nowa wiadomość w grupie GRP-199999", "PLX-199999: kto?"],
    [messageRecord({ id: "M11", from: "PLX-199999", to: ALA, text: "[Rozpoczęto połączenie]", type: "call", time: "x" }), "Nowa wiadomość od PLX-199999", "PLX-199999 dzwoni do Ciebie."],
  ];
  const SILENT = [messageRecord({ id: "M12", from: ALA, to: OLA, text: "moja", time: "x" }), { ...direct("", { text: "bez id" }), id: "" }, null];
  const handOver = (messages) => inModules(page, (m, messages) => messages.forEach(m.showChatNotification), messages);

  // Before the permission: nothing raised and nothing remembered.
  await handOver(CASES.map(([msg]) => msg));
  expect(await shown(page)).toEqual([]);
  expect(await inModules(page, (m) => m.lastNotifiedMsgIds.size)).toBe(0);

  await page.context().grantPermissions(["notifications"]);
  await handOver([...CASES.map(([msg]) => msg), ...SILENT, ...CASES.map(([msg]) => msg)]);
  expect(await shown(page)).toEqual(CASES.map(([, title, body]) => ({ title, body })));

  // A notification the browser refuses is written to the console and not tried again.
  await page.evaluate(() => { window.failNotifications = true; });
  await handOver([direct("M13", { text: "nie wyjdzie" })]);
  await page.evaluate(() => { window.failNotifications = false; });
  await handOver([direct("M13", { text: "nie wyjdzie" })]);
  expect((await shown(page)).length).toBe(CASES.length);
  expect(consoleErrors.filter((text) => text.startsWith("Notification error"))).toHaveLength(1);
});

test("the permission button reports each outcome and shows what the browser allows", async ({ store, page, openApp, alerts }) => {
  await seedAccounts(store, TEST_SECRET_KEY, ACCOUNTS);
  await openSignedIn(openApp, ALA, "x");
  const button = page.locator("#notifyPermissionBtn");
  const hint = page.locator("#notifyBlockedHint");
  const press = async (prepare) => {
    if (prepare) await page.evaluate(prepare);
    const before = alerts.length;
    await button.click();
    await expect.poll(() => alerts.length).toBe(before + 1);
    return alerts[alerts.length - 1];
  };
  const BLOCKED = "🔕 Powiadomienia zablokowane";
  // Not asked yet: the first text, no hint.
  await expect(button).toHaveText("🔔 Zezwól na powiadomienia");
  await expect(hint).toBeHidden();
  expect(await press()).toBe("Powiadomienia zostały zablokowane."); // the headless prompt answers "denied"
  await expect(button).toHaveText(BLOCKED);
  await expect(hint).toBeVisible();
  await expect(hint).toHaveText(/^Aby je włączyć, zezwól tej stronie na powiadomienia w ustawieniach przeglądarki/);
  // The alert follows the answer; the button follows what the browser holds.
  expect(await press("Notification.requestPermission = async () => 'granted'")).toBe("Powiadomienia włączone.");
  expect(await press("Notification.requestPermission = async () => 'default'")).toBe("Powiadomienia zostały zablokowane.");
  await expect(button).toHaveText(BLOCKED);
  // Allowed in the browser's settings meanwhile: the button says so without a reload.
  await page.context().grantPermissions(["notifications"]);
  await expect(button).toHaveText("🔔 Powiadomienia włączone");
  await expect(hint).toBeHidden();
  expect(await press()).toBe("Powiadomienia są już włączone.");
  expect(await press("window.Notification = undefined")).toBe("Twoja przeglądarka nie obsługuje powiadomień.");
});
