// The page served by the real launcher, as users run it: its start-up under the launcher's own
// headers and content types, accounts, a conversation between two windows, and what a page of
// another origin on this machine can reach.
const http = require("http");
const { test, expect, LauncherProcess } = require("./harness");
const { fillRegistration, pressRegister, mailedCode, submitCode, signIn, userRecord } = require("../lib/accounts");
const { seedShard, storedShard, shardFor, openConversation, drawnMessages, pauseTimers } = require("../lib/chat");
const { addGif } = require("../lib/gifs");
const { recordStatusTexts, recordedStatusTexts } = require("../lib/forms");
const { inModules } = require("../lib/in-page");

const ACCOUNT_PATH = "kwverify.json";
const CATALOGUE_PATH = "gifs/gifs.json";

// The empty account document (with the given user records) and an empty GIF catalogue.
async function seedCleanRepository(store, users = []) {
  const accounts = { _meta: { blockedEmails: [], gifReports: [], msgReports: [] }, _groups: {} };
  for (const user of users) accounts[user.id] = user;
  await store.seed(ACCOUNT_PATH, JSON.stringify(accounts, null, 2));
  await store.seed(CATALOGUE_PATH, "[]");
}

// A page of another origin: another loopback port, serving `html` at "/".
async function serveOtherOrigin(html) {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" }).end(html);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    stop: () => {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

test("the page starts with its look, both reads and no console error", async ({ store, openLaunched, alerts, consoleErrors }) => {
  await seedCleanRepository(store);
  const page = await openLaunched();
  await expect.poll(() => inModules(page, (m) => m.gifsLoaded)).toBe(true);
  // The style sheet and every script arrived with content types the browser accepts.
  expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe("rgb(44, 94, 155)");
  expect(await page.locator("#authLoginPanel").isVisible()).toBe(true);
  expect(await page.evaluate(() => typeof CryptoJS === "object" && typeof emailjs === "object")).toBe(true);
  expect(await inModules(page, (m) => m.accountDoc)).toEqual({ _meta: { blockedEmails: [], gifReports: [], msgReports: [] }, _groups: {} });
  expect(alerts).toEqual([]);
  expect(consoleErrors).toEqual([]);
});

test("a new user registers, verifies with the mailed code, signs in and adds a friend", async ({ store, openLaunched, alerts, consoleErrors }) => {
  await seedCleanRepository(store, [userRecord({ id: "PLX-777777", nick: "Ela" })]);
  const page = await openLaunched();
  await expect.poll(() => inModules(page, (m) => m.gifsLoaded)).toBe(true);
  await fillRegistration(page, { nick: "Ola", email: "Ola@example.pl", password: "hasło Oli", birth: "2002-03-04" });
  await pressRegister(page);
  await expect(page.locator("#regStatus")).toHaveText(/^Konto utworzone\. Twoje ID: PLX-\d{6}\./, { timeout: 15_000 });
  const userId = await page.locator("#regId").inputValue();

  await submitCode(page, "Ola@example.pl", await mailedCode(store, "Ola@example.pl"));
  await expect(page.locator("#verifyStatus")).toHaveText("Konto zweryfikowane. Możesz się zalogować.");
  await signIn(page, userId.toLowerCase(), "hasło Oli");
  await expect(page.locator("#profInfo")).toContainText(`ID: ${userId}Nick: OlaE-mail: Ola@example.pl`);

  await page.getByRole("button", { name: "Znajomi / Blokowani" }).click();
  await page.locator("#friendInput").fill("plx-777777");
  await page.getByRole("button", { name: "Dodaj znajomego" }).click();
  await expect(page.locator("#friendsStatus")).toHaveText("Dodano do znajomych.");
  await expect(page.locator("#friendsList .list-item")).toHaveText("Ela [PLX-777777]");
  expect((await store.commitMessages()).slice(0, 4)).toEqual(["Plotnix – add friend", "Plotnix – login", "Plotnix – verify account", "Plotnix – new account"]);
  expect(alerts).toEqual([]);
  expect(consoleErrors).toEqual([]);
});

test("two users in two windows: a message sent in one arrives in the other", async ({ store, browser, launcher, openLaunched, alerts, consoleErrors }) => {
  await seedCleanRepository(store, [
    userRecord({ id: "PLX-777777", nick: "Ela", password: "hasło Eli", friends: ["PLX-888888"] }),
    userRecord({ id: "PLX-888888", nick: "Ola", password: "hasło Oli", friends: ["PLX-777777"] }),
  ]);
  const ela = await openLaunched();
  await expect.poll(() => inModules(ela, (m) => m.gifsLoaded)).toBe(true);
  await signIn(ela, "PLX-777777", "hasło Eli");
  const olaContext = await browser.newContext();
  try {
    const ola = await olaContext.newPage();
    await ola.goto(launcher.url);
    await expect.poll(() => inModules(ola, (m) => m.gifsLoaded)).toBe(true);
    await signIn(ola, "PLX-888888", "hasło Oli");
    for (const [page, partner] of [[ola, "Ela"], [ela, "Ola"]]) {
      await page.getByRole("button", { name: "Czat" }).click();
      await page.locator("#chatFriendsList .list-item", { hasText: partner }).click();
    }
    await ela.locator("#chatText").fill("Cześć z pierwszego okna 🙂");
    await ela.getByRole("button", { name: "Wyślij tekst" }).click();
    await expect(ela.locator("#chatMessages .msg.me .bubble")).toHaveText("Cześć z pierwszego okna 🙂");
    // The other window's chat timer brings it.
    await expect(ola.locator("#chatMessages .msg .bubble")).toHaveText(/^Cześć z pierwszego okna 🙂/);
    expect(await ola.locator("#chatMessages .meta").textContent()).toMatch(/\] Ela \(PLX-777777\) ➜ Ola \(PLX-888888\)$/);
  } finally {
    await olaContext.close();
  }
  expect(alerts).toEqual([]);
  // The conversation's shard was absent until the message: its reads answered 404 till then.
  expect(consoleErrors.filter((text) => !text.includes("status of 404"))).toEqual([]);
});

test("two people on two launchers see each other's changes without a reload, and both send at the same moment", async ({ store, browser, openLaunched, alerts, consoleErrors }) => {
  test.setTimeout(60_000);
  await seedCleanRepository(store, [
    userRecord({ id: "PLX-777777", nick: "Ela", password: "hasło Eli" }),
    userRecord({ id: "PLX-888888", nick: "Ola", password: "hasło Oli" }),
  ]);
  const ela = await openLaunched();
  await expect.poll(() => inModules(ela, (m) => m.gifsLoaded)).toBe(true);
  await signIn(ela, "PLX-777777", "hasło Eli");
  // A second instance of the program, as on another person's machine: its own port and origin.
  const second = await LauncherProcess.start();
  const olaContext = await browser.newContext();
  try {
    const ola = await olaContext.newPage();
    await ola.goto(second.url);
    await expect.poll(() => inModules(ola, (m) => m.gifsLoaded)).toBe(true);
    await signIn(ola, "PLX-888888", "hasło Oli");
    await ola.getByRole("button", { name: "Czat" }).click();

    await ela.getByRole("button", { name: "Znajomi / Blokowani" }).click();
    await ela.locator("#friendInput").fill("PLX-888888");
    await ela.getByRole("button", { name: "Dodaj znajomego" }).click();
    await expect(ela.locator("#friendsStatus")).toHaveText("Dodano do znajomych.");
    await expect(ola.locator("#chatFriendsList .list-item")).toHaveText("Ela [PLX-777777]", { timeout: 10_000 });

    await ela.getByRole("button", { name: "Czat" }).click();
    for (const [page, partner, text] of [[ela, "Ola", "od Eli"], [ola, "Ela", "od Oli"]]) {
      await page.locator("#chatFriendsList .list-item", { hasText: partner }).click();
      await page.locator("#chatText").fill(text);
      await recordStatusTexts(page, "chatStatus");
    }
    await Promise.all([ela, ola].map((page) => page.getByRole("button", { name: "Wyślij tekst" }).click()));
    for (const page of [ela, ola]) {
      await expect.poll(() => recordedStatusTexts(page)).toEqual(["Wysyłanie…", "Wiadomość wysłana."]);
      await expect(page.locator("#chatMessages .msg .bubble")).toHaveText([/^od (Eli|Oli)/, /^od (Eli|Oli)/]);
    }
    const stored = await storedShard(store, shardFor("user", "PLX-777777", "PLX-888888"));
    // Both stored, each encrypted to the other (both people have keys since their sign-in).
    expect(stored.map((message) => [message.from, message.text]).sort()).toEqual([["PLX-777777", "[wiadomość zaszyfrowana]"], ["PLX-888888", "[wiadomość zaszyfrowana]"]]);
  } finally {
    await olaContext.close();
    await second.stop();
  }
  expect(alerts).toEqual([]);
  // Besides the absent shard's 404s, the two sends may meet each other's version (409, or 422
  // when both create the shard), which the send tries again.
  expect(consoleErrors.filter((text) => !/status of (404|409|422)\b/.test(text))).toEqual([]);
});

test("a signed-in user adds a GIF to the library and sends it to a friend", async ({ store, page, openLaunched, alerts, consoleErrors }) => {
  const [ala, ola] = ["PLX-100001", "PLX-100002"];
  await seedCleanRepository(store, [
    userRecord({ id: ala, nick: "Ala", password: "hasło Ali", friends: [ola] }),
    userRecord({ id: ola, nick: "Ola", friends: [ala] }),
  ]);
  await seedShard(store, shardFor("user", ala, ola), []);
  await page.clock.install();
  await openLaunched();
  await expect.poll(() => inModules(page, (m) => m.gifsLoaded)).toBe(true);
  await signIn(page, ala, "hasło Ali");
  await openConversation(page, "Ola");
  await pauseTimers(page);
  await page.getByRole("button", { name: "GIF", exact: true }).click();
  await addGif(page, { name: "Tańczący kot.gif", title: "Kot", category: "zwierzęta" });
  await expect(page.locator("#gifUploadStatus")).toHaveText("GIF dodany.");
  await page.locator("#gifList .list-item", { hasText: "Kot" }).click();
  await page.getByRole("button", { name: "Wyślij", exact: true }).click();
  await expect(page.locator("#chatStatus")).toHaveText("GIF wysłany na czat.");

  const [gif] = JSON.parse(await store.readText(CATALOGUE_PATH));
  const [message] = await storedShard(store, shardFor("user", ala, ola));
  expect(message).toMatchObject({ from: ala, to: ola, type: "gif", text: "[GIF] Kot", fileId: gif.id, fileName: "Kot", fileUrl: gif.url });
  expect((await drawnMessages(page)).map((drawn) => [drawn.text, drawn.images])).toEqual([["[GIF] Kot", [gif.url]]]);
  await expect.poll(() => page.locator("#chatMessages img").evaluate((image) => image.complete && image.naturalWidth)).toBe(1);
  expect(alerts).toEqual([]);
  expect(consoleErrors).toEqual([]);
});

test("a failed start-up read gives its one alert", async ({ store, openLaunched, alerts }) => {
  await seedCleanRepository(store);
  await store.inject({ method: "GET", path: store.contentsPath(ACCOUNT_PATH), status: 500 });
  await openLaunched();
  await expect.poll(() => alerts.length).toBe(1);
  expect(alerts).toEqual(["Błąd ładowania danych z GitHub: Błąd GitHub (500) przy odczycie."]);
});

test.describe("a page of another origin on this machine", () => {
  test("cannot read the launcher's page with fetch, nor tell it from a closed port", async ({ page, launcher }) => {
    const other = await serveOtherOrigin("<!DOCTYPE html><title>inna strona</title>");
    const closed = await serveOtherOrigin("");
    await closed.stop();
    try {
      await page.goto(other.url);
      // What a page sees of an answer: an opaque answer to a no-cors fetch has no body, but
      // would still tell that something answered there.
      const reads = await page.evaluate(async (urls) => {
        const attempt = async (url, mode) => {
          try {
            const answer = await fetch(url, { mode });
            return `answered: ${answer.type} ${answer.status}`;
          } catch (error) {
            return `failed: ${error.message}`;
          }
        };
        const outcomes = {};
        for (const [name, url] of Object.entries(urls)) outcomes[name] = [await attempt(url, "cors"), await attempt(url, "no-cors")];
        return outcomes;
      }, { launcher: launcher.url, closed: closed.url });
      expect(reads).toEqual({
        launcher: ["failed: Failed to fetch", "failed: Failed to fetch"],
        closed: ["failed: Failed to fetch", "failed: Failed to fetch"],
      });
    } finally {
      await other.stop();
    }
  });

  test("cannot show the launcher's page in a frame", async ({ page, launcher }) => {
    const other = await serveOtherOrigin(`<!DOCTYPE html><iframe id="frame" src="${launcher.url}"></iframe>`);
    try {
      await page.goto(other.url, { waitUntil: "load" }); // the load event waits for the frame
      const frame = page.frames().find((candidate) => candidate !== page.mainFrame());
      expect(frame).toBeDefined();
      expect(await frame.locator("#wrapper").count()).toBe(0);
    } finally {
      await other.stop();
    }
  });
});
