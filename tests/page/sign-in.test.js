// Code verification and sign-in: the refusals in their order, the ID-or-e-mail look-up,
// failed saves, old password digests, the one chat timer of a session, and which stored
// `banned` values ban.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { ACCOUNT_PATH, seedAccounts, splitDigestMatches, storedAccounts, openLoaded, signIn, submitCode } = require("./lib/accounts");
const { pauseTimers } = require("./lib/chat");
const { inModules, waitInModules } = require("./lib/in-page");

const USERS = [
  { id: "PLX-100001", nick: "Ala", email: "Ala@Example.pl", password: "haslo1" },
  { id: "PLX-100002", email: "bez@example.pl", password: "haslo2", verified: false, verifyCode: "123456" },
  { id: "PLX-100003", email: "usun@example.pl", password: "haslo3", verified: false, verifyCode: "111111", deleted: true },
  { id: "PLX-100004", email: "ban@example.pl", password: "haslo4", verified: false, verifyCode: "222222", banned: true },
  { id: "PLX-100005", email: "kod@example.pl", password: "haslo5", verified: false, verifyCode: "" },
  { id: "PLX-100006", email: "plx-mail@example.pl", password: "haslo6" },
  { id: "PLX-100007", password: "x", deleted: true, banned: true },
  { id: "PLX-100008", password: "x", banned: true },
  { id: "PLX-100009", password: undefined },
];

async function statusOf(page, id) {
  return page.locator(`#${id}`).evaluate((el) => ({ text: el.textContent, ok: el.classList.contains("ok"), error: el.classList.contains("error") }));
}

test("verification: refusals in their order, then a banned account verifies", async ({ store, openApp }) => {
  await seedAccounts(store, TEST_SECRET_KEY, { users: USERS });
  const page = await openLoaded(openApp);
  const cases = [
    ["", "1", "Wpisz ID/email i kod."],
    ["PLX-100002", "   ", "Wpisz ID/email i kod."],
    ["100002", "123456", "Nie znaleziono konta."], // without the prefix it is an e-mail
    ["PLX-MAIL@example.pl", "1", "Nie znaleziono konta."], // with it, never an e-mail
    ["PLX-100003", "111111", "To konto jest usunięte."],
    ["ala@EXAMPLE.pl", "000000", "Konto jest już zweryfikowane.", true],
    ["kod@example.pl", "1", "Brak kodu weryfikacyjnego. Spróbuj założyć konto ponownie."],
    ["plx-100002", "123457", "Zły kod."],
  ];
  for (const [who, code, text, ok = false] of cases) {
    await submitCode(page, who, code);
    await expect(page.locator("#verifyStatus"), `${who} ${code}`).toHaveText(text);
    expect(await statusOf(page, "verifyStatus")).toEqual({ text, ok, error: !ok });
  }
  expect(await store.commitMessages()).toEqual(["seed accounts"]);
  // Only the account found verified went on to the sign-in panel, as typed.
  await expect(page.locator("#loginUser")).toHaveValue("ala@EXAMPLE.pl");

  await submitCode(page, " plx-100004 ", " 222222 ");
  await expect(page.locator("#verifyStatus")).toHaveText("Konto zweryfikowane. Możesz się zalogować.");
  await expect(page.locator("#loginUser")).toHaveValue("plx-100004");
  expect((await statusOf(page, "verifyStatus")).ok).toBe(true);
  expect((await store.commitMessages())[0]).toBe("Plotnix – verify account");
  expect((await storedAccounts(store))["PLX-100004"]).toMatchObject({ verified: true, verifyCode: null, banned: true });
});

test("a failed verification save leaves the account unverified, and the code may be entered again", async ({ store, openApp }) => {
  await seedAccounts(store, TEST_SECRET_KEY, { users: USERS });
  const page = await openLoaded(openApp);
  await store.inject({ method: "PUT", path: store.contentsPath(ACCOUNT_PATH), status: 500 });
  await submitCode(page, "bez@example.pl", "123456");
  await expect(page.locator("#verifyStatus")).toHaveText("Błąd: Błąd zapisu GitHub (500).");
  expect((await statusOf(page, "verifyStatus")).error).toBe(true);

  expect(await inModules(page, (m) => m.getUserById("PLX-100002").verified)).toBe(false);

  await submitCode(page, "bez@example.pl", "123456");
  await expect(page.locator("#verifyStatus")).toHaveText("Konto zweryfikowane. Możesz się zalogować.");
  await signIn(page, "bez@example.pl", "haslo2");
  await expect.poll(async () => (await storedAccounts(store))["PLX-100002"])
    .toMatchObject({ verified: true, verifyCode: null, status: "online" });
});

test("sign-in: refusals in their order, then the session starts", async ({ store, openApp }) => {
  await seedAccounts(store, TEST_SECRET_KEY, { users: USERS });
  const page = await openLoaded(openApp);
  const cases = [
    ["", "x", "Wpisz login i hasło."],
    ["PLX-100001", "", "Wpisz login i hasło."],
    ["100001", "haslo1", "Nie znaleziono konta."],
    ["plx-mail@example.pl", "haslo6", "Nie znaleziono konta."],
    ["PLX-100007", "x", "Konto usunięte."],
    ["PLX-100008", "wrong", "To konto jest ZBANOWANE z platformy."],
    ["ala@example.pl", "haslo1 ", "Złe hasło."],
    ["PLX-100009", "", "Wpisz login i hasło."],
    ["PLX-100009", "anything", "Złe hasło."], // a record without a digest matches nothing
    ["bez@example.pl", "wrong", "Złe hasło."], // and is not sent to the verification panel
  ];
  for (const [who, password, text] of cases) {
    await page.locator("#loginUser").fill(who);
    await page.locator("#loginPass").fill(password);
    await page.getByRole("button", { name: "Zaloguj" }).click();
    await expect(page.locator("#loginStatus"), `${who} ${password}`).toHaveText(text);
    expect((await statusOf(page, "loginStatus")).error).toBe(true);
  }
  await expect(page.locator("#verUser")).toHaveValue("");

  await page.locator("#loginUser").fill(" BEZ@example.pl ");
  await page.locator("#loginPass").fill("haslo2");
  await page.getByRole("button", { name: "Zaloguj" }).click();
  await expect(page.locator("#loginStatus")).toHaveText("Konto niezweryfikowane – wpisz kod z maila poniżej.");
  await expect(page.locator("#verUser")).toHaveValue("bez@example.pl");
  await expect(page.locator("#appArea")).toBeHidden();
  expect(await store.commitMessages()).toEqual(["seed accounts"]);

  await signIn(page, "plx-100006", "haslo6");
  await expect(page.locator("#loginStatus")).toHaveText("");
  await expect(page.locator("#authArea")).toBeHidden();
  await expect(page.locator("#viewProfile")).toBeVisible();
  await expect(page.locator("#sidebarUserInfo")).toContainText("ID: PLX-100006");
  expect(await inModules(page, (m) => m.currentUserId())).toBe("PLX-100006");
  // The sign-in's save runs behind the profile.
  await expect.poll(async () => (await storedAccounts(store))["PLX-100006"].status).toBe("online");
  expect((await store.commitMessages())[0]).toBe("Plotnix – login");
});

test("an old record signs in: its digest is replaced, its lists are filled in and it gets its keys", async ({ store, openApp }) => {
  await seedAccounts(store, TEST_SECRET_KEY, {
    users: [{
      id: "PLX-200001", email: "stary@example.pl", password: "stare hasło", legacy: true,
      friends: undefined, blockedUsers: undefined, groups: undefined, ownedGroups: undefined,
      moderatorGroups: undefined, deleted: undefined, banned: undefined,
    }],
  });
  const page = await openLoaded(openApp);
  await signIn(page, "stary@example.pl", "stare hasło");
  await expect.poll(async () => (await store.commitMessages())[0]).toBe("Plotnix – login");
  const record = (await storedAccounts(store))["PLX-200001"];
  expect(record).toMatchObject({ friends: [], blockedUsers: [], groups: [], ownedGroups: [], moderatorGroups: [], deleted: false, banned: false });
  expect(record.password.split("$").slice(0, 2)).toEqual(["pbkdf2-sha256-v2", "600000"]);
  expect(splitDigestMatches(record.password, "stare hasło")).toBe(true);
  expect(Object.keys(record.keys)).toEqual(["v", "made", "sign", "agree", "salt", "wrapped"]);

  // After a sign-out, the next page signs in with the new digest and leaves digest and keys as
  // they are.
  await page.getByRole("button", { name: "Wyloguj" }).click();
  await expect(page.locator("#loginStatus")).toHaveText("Wylogowano.");
  await page.reload();
  await waitInModules(page, (m) => m.gifsLoaded);
  await signIn(page, "PLX-200001", "stare hasło");
  await expect.poll(async () => (await store.commitMessages()).filter((m) => m === "Plotnix – login").length).toBe(2);
  const again = (await storedAccounts(store))["PLX-200001"];
  expect([again.password, again.keys]).toEqual([record.password, record.keys]);
});

test("a failed sign-in save goes to the console only, and the session goes on with the record as stored", async ({ store, openApp, consoleErrors }) => {
  await seedAccounts(store, TEST_SECRET_KEY, { users: USERS });
  const page = await openLoaded(openApp);
  await store.inject({ method: "PUT", path: store.contentsPath(ACCOUNT_PATH), status: 500 });
  await signIn(page, "PLX-100001", "haslo1", { awaitSave: false });
  await expect(page.locator("#loginStatus")).toHaveText("");
  await expect.poll(() => consoleErrors.some((text) => text.includes("Błąd zapisu GitHub (500)."))).toBe(true);
  await expect(page.locator("#appArea")).toBeVisible();
  expect(await inModules(page, (m) => m.getUserById("PLX-100001").status)).toBe("offline");
  expect(await store.commitMessages()).toEqual(["seed accounts"]);
});

test("one repository watch after two sign-ins: a read a second with a conversation in sight, one every 4 s in another view", async ({ store, page, openApp }) => {
  await seedAccounts(store, TEST_SECRET_KEY, { users: USERS });
  await store.reset();
  await page.clock.install();
  await openLoaded(openApp);
  // The second sign-in comes while the first one's save still waits.
  await store.inject({ method: "PUT", path: store.contentsPath(ACCOUNT_PATH), delayMs: 1000 });
  await page.locator("#loginUser").fill("PLX-100001");
  await page.locator("#loginPass").fill("haslo1");
  await page.getByRole("button", { name: "Zaloguj" }).click();
  // The profile shows at once, hiding the button: the second sign-in is started from script.
  await expect(page.locator("#appArea")).toBeVisible();
  await inModules(page, (m) => { m.login(); });
  // The second sign-in's save finds the status stored by the first and writes nothing.
  await expect.poll(async () => (await store.requests()).filter((r) => r.method === "PUT" && r.status !== null).length).toBe(1);
  await expect.poll(() => inModules(page, (m) => m.accountActionsPending())).toBe(0);
  await expect(page.locator("#appArea")).toBeVisible();
  await pauseTimers(page);

  // Second by second, each read answered before the clock runs on.
  const readsDuring = async (ms) => {
    await store.reset();
    for (let run = 0; run < ms; run += 1000) {
      await page.clock.runFor(1000);
      await expect.poll(() => inModules(page, (m) => !m.repositoryWatchBusy())).toBe(true);
    }
    return (await store.requests()).filter((r) => r.method === "GET").length;
  };
  await page.getByRole("button", { name: "Czat" }).click();
  expect(await readsDuring(8000)).toBe(2); // no conversation yet
  await inModules(page, (m) => { m.setChatTarget("user", "PLX-100002"); });
  await readsDuring(1000); // the conversation's first read
  expect(await readsDuring(3000)).toBe(3);
  await page.getByRole("button", { name: "Profil" }).click();
  expect(await readsDuring(8000)).toBe(2);
  // Hidden by the style sheet rather than by its own display setting.
  await page.evaluate(() => { document.getElementById("viewChat").style.display = ""; });
  expect(await readsDuring(8000)).toBe(2);
});

test("only a stored true bans: sign-in, sending and the chat label agree on every stored value", async ({ store, page, openApp }) => {
  const BANNED_TEXT = "To konto jest ZBANOWANE z platformy.";
  // [stored `banned`, whether it bans]; undefined leaves the member out of the record.
  const VALUES = [[true, true], [1, false], ["true", false], [false, false], [undefined, false]];
  const users = VALUES.map(([banned], i) => ({ id: `PLX-20000${i}`, nick: `U${i}`, password: "x", friends: ["PLX-100001"], banned }));
  await seedAccounts(store, TEST_SECRET_KEY, {
    users: [{ id: "PLX-100001", nick: "Ala", password: "haslo1", friends: users.map((user) => user.id) }, ...users],
  });
  await page.clock.install(); // held still below, so that no timer tick clears the chat status line
  for (const [i, [banned, bans]] of VALUES.entries()) {
    await openLoaded(openApp);
    const what = `banned: ${JSON.stringify(banned)}`;
    if (bans) {
      await page.getByRole("button", { name: "🔑 Login" }).click();
      await page.locator("#loginUser").fill(users[i].id);
      await page.locator("#loginPass").fill("x");
      await page.getByRole("button", { name: "Zaloguj" }).click();
      await expect(page.locator("#loginStatus"), what).toHaveText(BANNED_TEXT);
      await expect(page.locator("#appArea"), what).toBeHidden();
    } else {
      await signIn(page, users[i].id, "x");
      expect(await inModules(page, (m) => m.currentUserId()), what).toBe(users[i].id);
    }
  }

  await openLoaded(openApp);
  await signIn(page, "PLX-100001", "haslo1");
  await pauseTimers(page);
  await page.getByRole("button", { name: "Czat" }).click();
  for (const [i, [banned, bans]] of VALUES.entries()) {
    const what = `banned: ${JSON.stringify(banned)}`;
    await page.locator("#chatSidebar .list-item", { hasText: `U${i}` }).click();
    const label = `Czat z: U${i}${bans ? " (ZBANOWANY)" : ""} [${users[i].id}]`;
    await expect(page.locator("#chatTargetLabel"), what).toHaveText(label);
    await page.locator("#chatText").fill("hej");
    await page.getByRole("button", { name: "Wyślij tekst" }).click();
    const expected = bans ? "Ten użytkownik jest zbanowany – nie można do niego pisać." : "Wiadomość wysłana.";
    await expect(page.locator("#chatStatus"), what).toHaveText(expected);
  }
});
