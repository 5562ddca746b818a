// Reports of messages and GIFs: the question asked first, the stored records, repeated
// reports, the automatic ban by the third different reporter, and saves that fail.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { seedAccounts, storedAccounts, openSignedIn, signIn, ACCOUNT_PATH } = require("./lib/accounts");
const { messageRecord, seedShard, shardFor, openConversation, pauseTimers } = require("./lib/chat");
const { clickAndAnswer } = require("./lib/forms");
const { gifRecord, seedCatalogue, seedGifImage } = require("./lib/gifs");
const { inModules, waitInModules } = require("./lib/in-page");

const ALA = "PLX-100001";
const OLA = "PLX-100002";
const EWA = "PLX-100003";
const FILED = "Wiadomość zgłoszona do administracji.";
const BANNED = "Użytkownik został automatycznie zbanowany (3 zgłoszenia od różnych osób).";
const earlier = (mid, from, by) => ({ mid, from, by, text: "", convType: "user", convId: by, time: "2024-01-01T00:00:00.000Z" });

async function signedIn(store, page, openApp, reports = []) {
  const doc = await seedAccounts(store, TEST_SECRET_KEY, {
    users: [
      { id: ALA, nick: "Ala", password: "x", friends: [OLA, EWA] },
      { id: OLA, nick: "Ola", password: "x", friends: [ALA] },
      { id: EWA, nick: "Ewa", password: "x", friends: [ALA] },
    ],
  });
  doc._meta.msgReports = reports;
  await store.seed(ACCOUNT_PATH, JSON.stringify(doc, null, 2));
  await page.clock.install();
  await openSignedIn(openApp, ALA, "x");
  await pauseTimers(page);
  await store.reset();
}

const reportCommits = async (store) => (await store.commitMessages()).filter((m) => /report|autoban/.test(m));

test("the report link asks first, files the message once, with its first 120 code units, and leaves the page where it was", async ({ store, page, openApp, alerts }) => {
  const long = "x".repeat(119) + "🙂" + " i dalej";
  await seedShard(store, shardFor("user", ALA, OLA), [
    messageRecord({ id: "MSG-1", from: OLA, to: ALA, text: long, time: "2024-02-03T04:05:06.000Z" }),
    messageRecord({ id: "MSG-2", from: ALA, to: OLA, text: "moja", time: "2024-02-03T04:05:07.000Z" }),
  ]);
  await signedIn(store, page, openApp);
  await openConversation(page, "Ola");
  await expect(page.locator("#chatMessages .msg")).toHaveCount(2);
  await page.evaluate(() => window.scrollTo(0, 150));
  const where = () => page.evaluate(() => [location.href, window.scrollY]);
  const before = await where();
  const link = page.getByRole("link", { name: "Zgłoś wiadomość" });
  await expect(link).toHaveCount(1); // not under the own message
  // "Anuluj", and Escape, store nothing and say nothing.
  await clickAndAnswer(page, link, "Anuluj");
  await link.click();
  await expect(page.locator("#confirmDialog")).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(page.locator("#confirmDialog")).toBeHidden();
  expect((await store.requests()).filter((r) => r.method === "PUT")).toEqual([]);
  expect(alerts).toEqual([]);
  await clickAndAnswer(page, link, "OK");
  await expect.poll(() => alerts.length).toBe(1);
  expect(alerts).toEqual([FILED]);
  expect(await where()).toEqual(before);
  const [report] = (await storedAccounts(store))._meta.msgReports;
  expect(report).toEqual({ mid: "MSG-1", from: OLA, by: ALA, text: long.slice(0, 120), convType: "user", convId: OLA, time: expect.any(String) });
  expect(new Date(report.time).toISOString()).toBe(report.time);

  await link.click(); // filed before: told at once, unasked
  await expect.poll(() => alerts.length).toBe(2);
  expect(alerts[1]).toBe("Już zgłosiłeś tę wiadomość.");
  await expect(page.locator("#confirmDialog")).toBeHidden();
  expect(await reportCommits(store)).toEqual(["Plotnix – report message"]);
});

test("the third different reporter of an author bans, reporters counted once, after the ban's save", async ({ store, page, openApp, alerts }) => {
  await signedIn(store, page, openApp, [
    earlier("MSG-O1", OLA, "PLX-A"), earlier("MSG-O2", OLA, "PLX-A"), // one reporter of Ola
    earlier("MSG-E1", EWA, "PLX-A"), earlier("MSG-E1", EWA, "PLX-B"), // two reporters of Ewa
    earlier("MSG-N1", "PLX-199999", "PLX-A"), earlier("MSG-N2", "PLX-199999", "PLX-B"),
  ]);
  const report = async (mid, from) => {
    const before = alerts.length;
    await inModules(page, (m, [mid, from]) => m.reportMessage(mid, from, "treść"), [mid, from]);
    return alerts.slice(before);
  };
  expect(await report("MSG-O3", OLA)).toEqual([FILED]);
  expect(await report("MSG-N3", "PLX-199999")).toEqual([FILED]); // no record: nobody to ban
  expect(await report("MSG-E1", EWA)).toEqual([BANNED, FILED]);
  expect(await report("MSG-E2", EWA)).toEqual([FILED]);

  const stored = await storedAccounts(store);
  expect([stored[OLA].banned, stored[EWA].banned]).toEqual([false, true]);
  expect(stored._meta.msgReports.filter((r) => r.by === ALA).map((r) => r.mid)).toEqual(["MSG-O3", "MSG-N3", "MSG-E1", "MSG-E2"]);
  // The report that banned is stored by the ban's save; its own save then changes nothing.
  expect((await reportCommits(store)).reverse()).toEqual([
    "Plotnix – report message", "Plotnix – report message", "Plotnix – autoban", "Plotnix – report message",
  ]);
});

test("a report whose save fails is told so and may be sent again", async ({ store, page, openApp, alerts }) => {
  await signedIn(store, page, openApp, [earlier("MSG-E1", EWA, "PLX-A"), earlier("MSG-E1", EWA, "PLX-B")]);
  const failNextSaves = (count) => store.inject({ method: "PUT", path: store.contentsPath(ACCOUNT_PATH), status: 500, count });
  const report = async (call) => {
    const before = alerts.length;
    await inModules(page, `(m) => m.${call}`);
    return alerts.slice(before);
  };
  const FAILED = "Nie udało się zapisać zgłoszenia: Błąd zapisu GitHub (500).";

  await failNextSaves(1);
  expect(await report("reportGif('GIF-1-1')")).toEqual([FAILED]);
  await inModules(page, (m) => { m.accountDoc._meta.gifReports = undefined; });
  expect(await report("reportGif('GIF-1-1')")).toEqual(["GIF zgłoszony do administracji."]);
  expect(await report("reportGif('GIF-1-1')")).toEqual(["Już zgłosiłeś ten GIF."]);
  expect((await storedAccounts(store))._meta.gifReports).toEqual([{ gifId: "GIF-1-1", by: ALA, time: expect.any(String) }]);

  // Both saves of a banning report fail: nothing was stored, no ban stays behind.
  await failNextSaves(2);
  expect(await report("reportMessage('MSG-E2', 'PLX-100003', 'a')")).toEqual([FAILED]);
  expect(await inModules(page, (m) => [m.getUserById("PLX-100003").banned, m.accountDoc._meta.msgReports.length])).toEqual([false, 2]);
  // Only the ban's save fails: the report's save stores both, and both are told after it.
  await failNextSaves(1);
  expect(await report("reportMessage('MSG-E2', 'PLX-100003', 'a')")).toEqual([BANNED, FILED]);
  const stored = await storedAccounts(store);
  expect(stored[EWA].banned).toBe(true);
  expect(stored._meta.msgReports.map((r) => r.mid)).toEqual(["MSG-E1", "MSG-E1", "MSG-E2"]);
  expect(await reportCommits(store)).toEqual(["Plotnix – report message", "Plotnix – report GIF"]);
});

test("a report stored by the ban's save is told as filed when its own save fails", async ({ store, page, openApp, alerts }) => {
  await signedIn(store, page, openApp, [earlier("MSG-E1", EWA, "PLX-A"), earlier("MSG-E1", EWA, "PLX-B")]);
  // The ban's save goes through; the report's own save after it is refused.
  let writes = 0;
  await page.route(store.contentsUrl(ACCOUNT_PATH), (route) => {
    if (route.request().method() === "PUT" && ++writes === 2) return route.fulfill({ status: 500, body: "{}" });
    return route.fallback();
  });
  await inModules(page, (m) => m.reportMessage("MSG-E2", "PLX-100003", "a"));
  expect(alerts).toEqual([BANNED, FILED]);
  const stored = await storedAccounts(store);
  expect(stored[EWA].banned).toBe(true);
  expect(stored._meta.msgReports.map((r) => r.mid)).toEqual(["MSG-E1", "MSG-E1", "MSG-E2"]);
});

test("two windows: Ola's message and GIF, reported by Ala only once she says OK, ban Ola as the third reporter", async ({ store, page, browser, openApp, alerts }) => {
  const gifUrl = await seedGifImage(store, "gifs/kot.gif");
  await seedCatalogue(store, [gifRecord({ id: "GIF-1-1", title: "Kot", category: "zwierzęta", owner: OLA, ownerNick: "Ola", url: gifUrl, path: "gifs/kot.gif" })]);
  await signedIn(store, page, openApp, [earlier("MSG-O1", OLA, "PLX-A"), earlier("MSG-O2", OLA, "PLX-B")]);
  const olaWindow = await browser.newContext();
  try {
    const ola = await olaWindow.newPage();
    await ola.goto(page.url(), { waitUntil: "load" });
    await waitInModules(ola, (m) => m.gifsLoaded);
    await signIn(ola, OLA, "x");
    await openConversation(ola, "Ala");
    await ola.locator("#chatText").fill("Kup mi coś");
    await ola.getByRole("button", { name: "Wyślij tekst" }).click();
    await expect(ola.locator("#chatStatus")).toHaveText("Wiadomość wysłana.");

    await openConversation(page, "Ola");
    await page.clock.runFor(1000);
    const link = page.getByRole("link", { name: "Zgłoś wiadomość" });
    await expect(link).toHaveCount(1);
    const storedBefore = await store.readText(ACCOUNT_PATH);
    const commitsBefore = await store.commitMessages();
    await clickAndAnswer(page, link, "Anuluj");
    await page.getByRole("button", { name: "GIF", exact: true }).click();
    await page.locator("#gifList .list-item", { hasText: "Kot" }).click();
    const reportGifButton = page.getByRole("button", { name: "Zgłoś GIF" });
    await clickAndAnswer(page, reportGifButton, "Anuluj");
    expect(alerts).toEqual([]);
    expect(await store.readText(ACCOUNT_PATH)).toBe(storedBefore);
    expect(await store.commitMessages()).toEqual(commitsBefore);

    await clickAndAnswer(page, link, "OK");
    await expect.poll(() => alerts.slice()).toEqual([BANNED, FILED]);
    await clickAndAnswer(page, reportGifButton, "OK");
    await expect.poll(() => alerts.slice(2)).toEqual(["GIF zgłoszony do administracji."]);
    const stored = await storedAccounts(store);
    expect(stored[OLA].banned).toBe(true);
    // Ola's message is signed and encrypted (both have keys): the report carries its proof.
    expect(stored._meta.msgReports.filter((r) => r.by === ALA)).toEqual([{
      mid: expect.stringMatching(/^MSG-/), from: OLA, by: ALA, text: "Kup mi coś", convType: "user", convId: OLA, time: expect.any(String),
      seenText: "Kup mi coś", signed: expect.any(String), sig: expect.any(String), signKey: stored[OLA].keys.sign, messageKey: expect.any(String),
    }]);
    expect(stored._meta.gifReports).toEqual([{ gifId: "GIF-1-1", by: ALA, time: expect.any(String) }]);
    // The ban's save holds the report; the report's own save then has nothing to store.
    expect((await reportCommits(store)).reverse()).toEqual(["Plotnix – autoban", "Plotnix – report GIF"]);
  } finally {
    await olaWindow.close();
  }
});
