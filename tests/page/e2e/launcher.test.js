// The page served by the real launcher, as users run it: its start-up under the launcher's own
// headers and content types, and what a page of another origin on this machine can reach.
const http = require("http");
const { test, expect } = require("./harness");
const { fillRegistration, pressRegister, mailedCode, submitCode, signIn, userRecord } = require("../lib/accounts");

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
  await expect.poll(() => page.evaluate(() => gifsLoaded)).toBe(true);
  // The style sheet and every script arrived with content types the browser accepts.
  expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe("rgb(44, 94, 155)");
  expect(await page.locator("#authLoginPanel").isVisible()).toBe(true);
  expect(await page.evaluate(() => typeof CryptoJS === "object" && typeof emailjs === "object")).toBe(true);
  expect(await page.evaluate(() => accountDoc)).toEqual({ _meta: { blockedEmails: [], gifReports: [], msgReports: [] }, _groups: {} });
  expect(alerts).toEqual([]);
  expect(consoleErrors).toEqual([]);
});

test("a new user registers, verifies with the mailed code, signs in and adds a friend", async ({ store, openLaunched, alerts, consoleErrors }) => {
  await seedCleanRepository(store, [userRecord({ id: "PLX-777777", nick: "Ela" })]);
  const page = await openLaunched();
  await expect.poll(() => page.evaluate(() => gifsLoaded)).toBe(true);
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

test("a failed start-up read gives its one alert", async ({ store, openLaunched, alerts }) => {
  await seedCleanRepository(store);
  await store.inject({ method: "GET", path: store.contentsPath(ACCOUNT_PATH), status: 500 });
  await openLaunched();
  await expect.poll(() => alerts.length).toBe(1);
  expect(alerts).toEqual(["Błąd ładowania danych z GitHub: Błąd GitHub (500) przy odczycie."]);
});

test.describe("a page of another origin on this machine", () => {
  test("cannot read the launcher's page with fetch", async ({ page, launcher }) => {
    const other = await serveOtherOrigin("<!DOCTYPE html><title>inna strona</title>");
    try {
      await page.goto(other.url);
      const reads = await page.evaluate(async (url) => {
        const attempt = async (mode) => {
          try {
            return await (await fetch(url, { mode })).text();
          } catch (error) {
            return `failed: ${error.message}`;
          }
        };
        return { cors: await attempt("cors"), noCors: await attempt("no-cors") };
      }, launcher.url);
      expect(reads.cors).toMatch(/^failed: /);
      expect(reads.noCors).not.toContain("Plotnix");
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
