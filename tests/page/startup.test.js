const { test, expect } = require("./harness");
const { inPage, inModules } = require("./lib/in-page");

const ACCOUNT_PATH = "kwverify.json";
const CATALOGUE_PATH = "gifs/gifs.json";
const EMPTY_ACCOUNT_DOC = { _meta: { blockedEmails: [], gifReports: [], msgReports: [] }, _groups: {} };

async function seedCleanRepository(store) {
  await store.seed(ACCOUNT_PATH, JSON.stringify(EMPTY_ACCOUNT_DOC, null, 2));
  await store.seed(CATALOGUE_PATH, "[]");
}

// The display setting of each element, as the page's own scripts see it.
function displays(page, ids) {
  return page.evaluate((list) => Object.fromEntries(list.map((id) => [id, document.getElementById(id).style.display])), ids);
}

function isVisible(page, id) {
  return page.locator(`#${id}`).isVisible();
}

test.describe("harness", () => {
  test("seeds, reads back and logs through the local store", async ({ store }) => {
    expect(await store.readText("notes/a.txt")).toBeNull();
    await store.seed("notes/a.txt", "zażółć 🙂", "first");
    await store.seed("notes/a.txt", "drugi", "second");
    expect(await store.readText("notes/a.txt")).toBe("drugi");
    expect(await store.commitMessages()).toEqual(["second", "first"]);

    await store.inject({ method: "GET", path: store.contentsPath("notes/a.txt"), status: 500 });
    const failed = await fetch(store.contentsUrl("notes/a.txt"), {
      headers: { Authorization: `Bearer ${store.token}` },
    });
    expect(failed.status).toBe(500);
    const log = await store.requests();
    expect(log.some((r) => r.path === store.contentsPath("notes/a.txt") && r.status === 500)).toBe(true);
  });

  test("serves the site with the test's settings block", async ({ openApp, settings }) => {
    const page = await openApp({ GITHUB_REPO: "</script><b>x" });
    const block = JSON.parse(await page.locator("#settings").textContent());
    expect(block).toEqual({ ...settings, GITHUB_REPO: "</script><b>x" });
    expect(await inModules(page, (m) => m.GITHUB_REPO)).toBe("</script><b>x");
  });
});

test.describe("start-up", () => {
  test("a clean start shows the sign-in and verification panels and reads both files", async ({ store, openApp, alerts, consoleErrors }) => {
    await seedCleanRepository(store);
    await store.reset();
    const page = await openApp();
    await expect.poll(() => inModules(page, (m) => m.gifsLoaded)).toBe(true);

    for (const id of ["authArea", "authLoginPanel", "authVerifyPanel"]) expect(await isVisible(page, id), id).toBe(true);
    for (const id of ["authRegisterPanel", "appArea"]) expect(await isVisible(page, id), id).toBe(false);
    // The application area opens on the profile view; the others are hidden by the style
    // sheet alone, which isShown sees although their own display setting is still empty.
    const views = await inModules(page, (m) => ["viewProfile", "viewFriends", "viewGroups", "viewChat"]
      .map((id) => [m.isShown(id), document.getElementById(id).style.display]));
    expect(views).toEqual([[true, ""], [false, ""], [false, ""], [false, ""]]);

    const reads = (await store.requests()).filter((r) => r.method === "GET").map((r) => r.path);
    expect(reads).toEqual([store.contentsPath(ACCOUNT_PATH), store.contentsPath(CATALOGUE_PATH)]);
    expect(await inModules(page, (m) => m.accountDoc)).toEqual(EMPTY_ACCOUNT_DOC);
    expect(alerts).toEqual([]);
    expect(consoleErrors).toEqual([]);
  });

  test("tabs switch panels at once, while the first read still waits", async ({ store, openApp }) => {
    await store.inject({ method: "GET", path: store.contentsPath(ACCOUNT_PATH), delayMs: 3000 });
    const page = await openApp();

    await page.getByRole("button", { name: "📝 Register" }).click();
    expect(await isVisible(page, "authLoginPanel")).toBe(false);
    expect(await isVisible(page, "authRegisterPanel")).toBe(true);
    expect(await isVisible(page, "authVerifyPanel")).toBe(true);

    await page.getByRole("button", { name: "🔑 Login" }).click();
    expect(await isVisible(page, "authLoginPanel")).toBe(true);
    expect(await isVisible(page, "authRegisterPanel")).toBe(false);
    expect(await isVisible(page, "authVerifyPanel")).toBe(true);
    expect(await inModules(page, (m) => m.accountDoc)).toBeNull();

    await inModules(page, (m) => m.setAuthMode("other"));
    expect(await displays(page, ["authLoginPanel", "authRegisterPanel"])).toEqual({ authLoginPanel: "none", authRegisterPanel: "none" });
  });

  const failedReads = [
    {
      name: "account document answered 500",
      arrange: (store) => store.inject({ method: "GET", path: store.contentsPath(ACCOUNT_PATH), status: 500 }),
      alert: "Błąd ładowania danych z GitHub: Błąd GitHub (500) przy odczycie.",
      catalogueRead: false,
    },
    {
      name: "account document refused for a wrong token",
      overrides: { GITHUB_TOKEN: "not-the-token" },
      alert: "Błąd ładowania danych z GitHub: Błąd GitHub (401) przy odczycie.",
      catalogueRead: false,
    },
    {
      name: "catalogue answered 500",
      arrange: (store) => store.inject({ method: "GET", path: store.contentsPath(CATALOGUE_PATH), status: 500 }),
      alert: "Błąd ładowania danych z GitHub: Błąd odczytu GIF meta (500)",
      catalogueRead: true,
    },
  ];
  for (const failure of failedReads) {
    test(`a failed read shows one alert: ${failure.name}`, async ({ store, openApp, alerts, consoleErrors }) => {
      await seedCleanRepository(store);
      await store.reset();
      if (failure.arrange) await failure.arrange(store);
      const page = await openApp(failure.overrides);

      await expect.poll(() => alerts.length).toBe(1);
      expect(alerts).toEqual([failure.alert]);
      // The failure itself is logged with its stack, besides the browser's own line for a
      // refused request.
      const logged = consoleErrors.filter((text) => !text.startsWith("Failed to load resource:"));
      expect(logged.map((text) => text.split("\n")[0])).toEqual([failure.alert.replace("Błąd ładowania danych z GitHub: ", "Error: ")]);
      const paths = (await store.requests()).map((r) => r.path);
      expect(paths.includes(store.contentsPath(CATALOGUE_PATH))).toBe(failure.catalogueRead);
      expect(await inModules(page, (m) => m.gifsLoaded)).toBe(false);
      // The page stays in the sign-in state.
      expect(await isVisible(page, "authLoginPanel")).toBe(true);
    });
  }

  const unusableSettings = [
    { name: "no settings block", settingsText: null, alert: "Błąd konfiguracji: strona nie ma bloku ustawień." },
    { name: "a block that does not parse", settingsText: '{"GITHUB_TOKEN": "t",}', alert: "Błąd konfiguracji: blok ustawień strony jest nieczytelny." },
    { name: "a block that is not an object", settingsText: "[]", alert: "Błąd konfiguracji: blok ustawień strony jest nieczytelny." },
    {
      name: "empty, missing and non-text settings",
      overrides: { GITHUB_API_ROOT: "", SECRET_KEY: 34, EMAILJS_TEMPLATE_ID: undefined, EMAILJS_ORIGIN: "" },
      alert: "Błąd konfiguracji: puste lub błędne ustawienia: GITHUB_API_ROOT, SECRET_KEY, EMAILJS_TEMPLATE_ID.",
    },
  ];
  for (const unusable of unusableSettings) {
    test(`unusable settings give one alert and no request: ${unusable.name}`, async ({ store, openApp, alerts }) => {
      const page = await openApp(unusable.overrides, { settingsText: unusable.settingsText });
      await expect.poll(() => alerts.length).toBe(1);
      expect(alerts).toEqual([unusable.alert]);
      expect(await isVisible(page, "authLoginPanel")).toBe(true);
      // Nothing reaches the store, not even a write asked for directly.
      const write = await inPage(page, (m) => m.writeJsonFile("kwverify.json", {}, "Plotnix – login", null, (s) => "write " + s));
      expect(write.error).toBe(unusable.alert);
      expect(await store.requests()).toEqual([]);
      expect(await inModules(page, (m) => m.accountDoc)).toBeNull();
    });
  }

  test("the mail library uses the configured address, or its own default when that is empty", async ({ store, openApp }) => {
    const send = (page) => inModules(page, (m) => emailjs.send(m.EMAILJS_SERVICE_ID, m.EMAILJS_TEMPLATE_ID, { code: "123456" })
      .then((answer) => answer.status, (failure) => `failed ${failure.status}`));
    expect(await send(await openApp())).toBe(200);
    expect(await store.outbox()).toHaveLength(1);

    const page = await openApp({ EMAILJS_ORIGIN: "" });
    const defaultAddress = [];
    await page.route("https://api.emailjs.com/**", (route) => {
      defaultAddress.push(`${route.request().method()} ${route.request().url()}`);
      return route.fulfill({ status: 200, body: "OK", headers: { "Access-Control-Allow-Origin": "*", "Access-Control-Allow-Headers": "*" } });
    });
    expect(await send(page)).toBe(200);
    expect(defaultAddress).toContain("POST https://api.emailjs.com/api/v1.0/email/send");
    expect(await store.outbox()).toHaveLength(1);
  });

  test("a missing account document gives the empty document and no alert", async ({ store, openApp, alerts }) => {
    const page = await openApp();
    await expect.poll(() => inModules(page, (m) => m.gifsLoaded)).toBe(true);
    expect(await inModules(page, (m) => [m.accountDoc, m.accountSha])).toEqual([EMPTY_ACCOUNT_DOC, null]);
    expect(alerts).toEqual([]);
    expect(await store.commitMessages()).toEqual([]);
  });
});

test.describe("shell operations", () => {
  test("setText writes plain text and replaces the previous colour mark", async ({ openApp }) => {
    const page = await openApp();
    const steps = [
      { msg: "Konto założone.", ok: true, color: "rgb(0, 102, 0)" },
      { msg: "<b>Błąd</b>", ok: false, color: "rgb(170, 0, 0)" },
      { msg: "", ok: undefined, color: "rgb(0, 0, 0)" },
      { msg: "neutralnie", ok: null, color: "rgb(0, 0, 0)" },
      { msg: "Prawie", ok: "yes", color: "rgb(0, 0, 0)" },
      { msg: undefined, ok: true, color: "rgb(0, 102, 0)" },
    ];
    const line = page.locator("#loginStatus");
    for (const step of steps) {
      await inModules(page, (m, { msg, ok }) => m.setText("loginStatus", msg, ok), step);
      const shown = await line.evaluate((el) => ({ html: el.innerHTML, text: el.textContent, color: getComputedStyle(el).color }));
      expect(shown.text, JSON.stringify(step)).toBe(step.msg || "");
      expect(shown.html).not.toContain("<b>");
      expect(shown.color, JSON.stringify(step)).toBe(step.color);
    }
    // An id that names no element is ignored.
    await inModules(page, (m) => m.setText("noSuchStatus", "x", true));
  });

  test("showView shows exactly the named view and hides all for another name", async ({ openApp }) => {
    const page = await openApp();
    const views = { profile: "viewProfile", friends: "viewFriends", groups: "viewGroups", chat: "viewChat" };
    for (const name of [...Object.keys(views), "settings"]) {
      await inModules(page, (m, view) => m.showView(view), name);
      const shown = await displays(page, Object.values(views));
      const expected = Object.fromEntries(Object.entries(views).map(([view, id]) => [id, view === name ? "block" : "none"]));
      expect(shown, name).toEqual(expected);
    }
  });

  test("menu buttons switch the views of the application area", async ({ openApp }) => {
    const page = await openApp();
    await inModules(page, (m) => m.setShown("appArea", true));
    await page.getByRole("button", { name: "Grupy" }).click();
    expect(await isVisible(page, "viewGroups")).toBe(true);
    expect(await isVisible(page, "viewProfile")).toBe(false);
    await page.getByRole("button", { name: "Czat" }).click();
    expect(await displays(page, ["viewChat", "viewGroups"])).toEqual({ viewChat: "block", viewGroups: "none" });
  });

  test("focusVerifyFor fills the e-mail, else the user ID, and scrolls to the verification panel", async ({ openApp }) => {
    const page = await openApp();
    // A short window, so that the page can scroll down to 220 px.
    await page.setViewportSize({ width: 1000, height: 250 });
    // The resize reaches the page's layout a little later; until then there is nothing to
    // scroll and a scroll to 220 px would stop at 0.
    await page.waitForFunction(() => window.innerHeight === 250);
    const cases = await inModules(page, (m) => [
      { user: { id: "PLX-111111", email_enc: m.encryptField("Ala@Example.pl"), email: "stara@example.pl" }, expected: "Ala@Example.pl" },
      { user: { id: "PLX-222222", email: "ola@example.pl" }, expected: "ola@example.pl" },
      { user: { id: "PLX-333333" }, expected: "PLX-333333" },
      { user: { id: "PLX-444444", email_enc: "U2FsdGVkX1+nie-do-odczytu", email: "x@example.pl" }, expected: "PLX-444444" },
    ]);
    for (const { user, expected } of cases) {
      // Back to the top once the previous smooth scroll has fully ended: a scroll started
      // while the browser still finishes the last one to the same place may never move.
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      await inModules(page, (m, u) => m.focusVerifyFor(u), user);
      await expect(page.locator("#verUser")).toHaveValue(expected);
      await expect.poll(() => page.evaluate(() => window.scrollY)).toBe(220);
    }
  });
});
