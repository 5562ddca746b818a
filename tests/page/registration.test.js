// Registration: the whole way of a new user through the mail outbox to the signed-in profile,
// the form's refusals in their order (its shape checks among them), the user ID, failed saves
// and mails, and two presses.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { opensslDecrypt } = require("./lib/openssl");
const { inModules, waitInModules } = require("./lib/in-page");
const {
  ACCOUNT_PATH, seedAccounts, splitDigestMatches, storedAccounts, openLoaded, fillRegistration, pressRegister,
  mailedCode, submitCode,
} = require("./lib/accounts");

const RECORD_MEMBERS = [
  "id", "nick", "email_enc", "birth_enc", "password", "verified", "verifyCode", "friends",
  "blockedUsers", "groups", "ownedGroups", "moderatorGroups", "status", "avatar", "deleted",
  "banned", "createdAt", "keys",
];
const SUCCESS_TEXT = /^Konto utworzone\. Twoje ID: (PLX-\d{6})\. Sprawdź e-mail z kodem weryfikacyjnym\.$/;
const NEW_USER = { nick: "  Ala  ", email: " Ala.Nowak@Example.PL ", password: "tajne hasło ", birth: "2001-02-03" };

function consoleLines(page) {
  const lines = [];
  page.on("console", (message) => lines.push(message.text()));
  return lines;
}

async function statusOf(page, id) {
  return page.locator(`#${id}`).evaluate((el) => ({ text: el.textContent, className: el.className }));
}

test("a new user registers, verifies with the mailed code and signs in", async ({ store, openApp, consoleErrors }) => {
  const now = new Date("2024-05-06T07:08:09.123Z");
  await seedAccounts(store, TEST_SECRET_KEY);
  await store.seed("gifs/gifs.json", "[]");
  const page = await openLoaded(openApp);
  const lines = consoleLines(page);
  await page.clock.setFixedTime(now);

  await fillRegistration(page, NEW_USER);
  await pressRegister(page);
  await expect(page.locator("#regStatus")).toHaveText(SUCCESS_TEXT, { timeout: 15_000 });
  const userId = (await page.locator("#regStatus").textContent()).match(SUCCESS_TEXT)[1];
  expect((await statusOf(page, "regStatus")).className).toBe("status ok");
  await expect(page.locator("#regId")).toHaveValue(userId);
  await expect(page.locator("#loginUser")).toHaveValue("Ala.Nowak@Example.PL");
  await expect(page.locator("#verUser")).toHaveValue("Ala.Nowak@Example.PL");

  // The record goes last, its members in registration's order.
  const stored = await storedAccounts(store);
  expect(Object.keys(stored)).toEqual(["_meta", "_groups", userId]);
  const record = stored[userId];
  expect(Object.keys(record)).toEqual(RECORD_MEMBERS);
  expect(record).toMatchObject({
    id: userId, nick: "Ala", verified: false, friends: [], blockedUsers: [], groups: [], ownedGroups: [],
    moderatorGroups: [], status: "offline", avatar: "default", deleted: false, banned: false,
    createdAt: now.toISOString(),
  });
  expect(opensslDecrypt(record.email_enc, TEST_SECRET_KEY)).toBe("Ala.Nowak@Example.PL");
  expect(opensslDecrypt(record.birth_enc, TEST_SECRET_KEY)).toBe("2001-02-03");
  expect(record.password).toMatch(/^pbkdf2-sha256-v2\$600000\$[A-Za-z0-9+/]{22}==\$[A-Za-z0-9+/]{43}=$/);
  expect(splitDigestMatches(record.password, NEW_USER.password)).toBe(true);
  // The identity keys, made from the same PBKDF2 run: public keys, the wrapping key's own salt,
  // and both private keys wrapped (IV, 96 bytes, tag).
  expect(record.keys).toEqual({
    v: 1, made: now.toISOString(), sign: expect.stringMatching(/^[A-Za-z0-9+/]{43}=$/), agree: expect.stringMatching(/^[A-Za-z0-9+/]{43}=$/),
    salt: expect.stringMatching(/^[A-Za-z0-9+/]{22}==$/), wrapped: expect.stringMatching(/^[A-Za-z0-9+/]{166}==$/),
  });
  expect((await store.commitMessages())[0]).toBe("Plotnix – new account");

  // The mail carries the six parameters; its time is the page's local text of the moment.
  const mails = await store.outbox();
  expect(mails).toHaveLength(1);
  expect(mails[0].template_params).toEqual({
    nick: "Ala",
    user_id: userId,
    user_email: "Ala.Nowak@Example.PL",
    birthdate: "2001-02-03",
    time: await page.evaluate((iso) => new Date(iso).toLocaleString(), now.toISOString()),
    code: record.verifyCode,
  });
  expect(record.verifyCode).toMatch(/^[1-9]\d{5}$/);
  expect(lines).toContain("EmailJS: próba wysłania do Ala.Nowak@Example.PL");
  expect(lines).toContain("EmailJS OK: 200 OK");

  // The code read from the outbox, typed with blanks around it.
  await submitCode(page, "Ala.Nowak@Example.PL", `  ${await mailedCode(store, "Ala.Nowak@Example.PL")} `);
  await expect(page.locator("#verifyStatus")).toHaveText("Konto zweryfikowane. Możesz się zalogować.");
  expect((await statusOf(page, "verifyStatus")).className).toBe("status ok");

  // Sign-in is one step away: its panel shows with the verified e-mail and the password field
  // ready, and the registration form no longer holds the password.
  await expect(page.locator("#authLoginPanel")).toBeVisible();
  await expect(page.locator("#authRegisterPanel")).toBeHidden();
  await expect(page.locator("#loginUser")).toHaveValue("Ala.Nowak@Example.PL");
  await expect(page.locator("#regPass")).toHaveValue("");
  await expect(page.locator("#loginPass")).toBeFocused();
  await page.keyboard.type(NEW_USER.password);
  await page.getByRole("button", { name: "Zaloguj" }).click();
  await waitInModules(page, (m) => m.currentUserId() !== null && m.getUserById(m.currentUserId()).status === "online");
  await expect(page.locator("#authArea")).toBeHidden();
  // The sign-in unwraps the keys made at registration and stores no new ones.
  expect(await inModules(page, (m) => m.awaitSessionIdentity().then((identity) => identity.sign))).toBe(record.keys.sign);
  expect((await storedAccounts(store))[userId].keys).toEqual(record.keys);
  await expect(page.locator("#profInfo")).toHaveText(
    `ID: ${userId}Nick: AlaE-mail: Ala.Nowak@Example.PLData ur.: 2001-02-03Status: onlineZweryfikowany: tak`);
  await expect(page.locator("#loginStatus")).toHaveText("");
  expect((await store.commitMessages()).slice(0, 3)).toEqual(["Plotnix – login", "Plotnix – verify account", "Plotnix – new account"]);
  expect((await storedAccounts(store))[userId]).toMatchObject({ verified: true, verifyCode: null, status: "online" });
  expect(consoleErrors).toEqual([]);
});

test("the form's refusals come in their order and store nothing", async ({ store, openApp }) => {
  await seedAccounts(store, TEST_SECRET_KEY, {
    users: [
      { id: "PLX-100001", email: "Zajety@Example.pl" },
      { id: "PLX-100002", email: "zly@example.pl", deleted: true },
    ],
    blockedEmails: ["zly@example.pl", "Wielki@Example.pl"],
  });
  const page = await openLoaded(openApp);
  const valid = { nick: "Ola", email: "ola@example.pl", password: "hasło123", birth: "1999-12-31", id: "" };
  const FULL = "Wypełnij wszystkie pola.";
  const EMAIL = "Podaj poprawny adres e-mail (np. ala@example.pl).";
  const PASSWORD = "Hasło musi mieć co najmniej 8 znaków.";
  const FUTURE = "Data urodzenia nie może być w przyszłości.";
  const TOO_EARLY = "Data urodzenia nie może być wcześniejsza niż rok 1900.";
  const ROBOT = "Zaznacz, że nie jesteś robotem.";
  const BLOCKED = "Ten e-mail jest globalnie zablokowany.";
  const EXISTS = "Konto z takim mailem już istnieje.";
  const TAKEN = "Wybrane ID jest już zajęte. Zmień ID.";
  const cases = [
    { form: { nick: "   " }, text: FULL },
    { form: { email: "  ", robot: true }, text: FULL },
    { form: { password: "" }, text: FULL },
    { form: { birth: "" }, text: FULL },
    ...["ala@", "ala", "@example.pl", "ala@example", "ala@example.", "ala@.pl", "ala@@example.pl", "a la@example.pl", "ala@exa mple.pl"]
      .map((email) => ({ form: { email, robot: true }, text: EMAIL })), // before the password and the tick
    { form: { password: "1234567", birth: "2999-01-01" }, text: PASSWORD }, // seven characters
    { form: { birth: "2999-01-01", robot: true }, text: FUTURE },
    { form: { birth: "1899-12-31" }, text: TOO_EARLY },
    { form: { robot: true, email: "zly@example.pl" }, text: ROBOT },
    { form: { email: "ZLY@Example.PL" }, text: BLOCKED }, // blocked before existing
    { form: { email: "zajety@EXAMPLE.pl", id: "plx-100001" }, text: EXISTS }, // ID not settled yet
    { form: { id: " plx-100001 " }, text: TAKEN, regId: "PLX-100001" },
    { form: { id: "100002" }, text: TAKEN, regId: "PLX-100002" },
  ];
  for (const { form, text, regId } of cases) {
    await fillRegistration(page, { ...valid, ...form });
    await pressRegister(page);
    await expect(page.locator("#regStatus"), JSON.stringify(form)).toHaveText(text);
    expect((await statusOf(page, "regStatus")).className).toBe("status error");
    await expect(page.locator("#regId")).toHaveValue(regId === undefined ? form.id || "" : regId);
  }
  expect(Object.keys(await inModules(page, (m) => m.accountDoc))).toEqual(["_meta", "_groups", "PLX-100001", "PLX-100002"]);
  expect(await store.commitMessages()).toEqual(["seed accounts"]);

  // A list entry with capitals never matches; a password of eight blanks is a password.
  await fillRegistration(page, { ...valid, email: "Wielki@Example.pl", password: "        ", id: " plx-ab 1 " });
  await pressRegister(page);
  await expect(page.locator("#regStatus")).toHaveText(
    "Konto utworzone. Twoje ID: PLX-AB 1. Sprawdź e-mail z kodem weryfikacyjnym.", { timeout: 15_000 });
  expect(splitDigestMatches((await storedAccounts(store))["PLX-AB 1"].password, "        ")).toBe(true);
  expect(await store.outbox()).toHaveLength(1);
});

test("a birth date is a real date from 1900 to today, in the browser's time zone", async ({ openApp }) => {
  const page = await openApp();
  const form = { nick: "Ola", email: "ola@example.pl", password: "hasło123", notRobot: true };
  // The date field gives year-month-day or nothing; other text reaches the check where the
  // browser has no date field.
  const refusals = await inModules(page, (m, form) => {
    const now = new Date(2024, 4, 6, 23, 30); // late on 6 May 2024, local time
    return ["2024-05-06", "2024-05-07", "1900-01-01", "1899-12-31", "2000-02-29", "2001-02-29", "2001-13-01", "6.5.2001", "20010-01-01"]
      .map((birth) => m.registrationFormRefusal({ ...form, birth }, now));
  }, form);
  const REAL = "Podaj prawdziwą datę urodzenia.";
  expect(refusals).toEqual([
    null, "Data urodzenia nie może być w przyszłości.", null, "Data urodzenia nie może być wcześniejsza niż rok 1900.",
    null, REAL, REAL, REAL, REAL,
  ]);
});

test("user IDs: the prefix in upper case, the rest as typed in upper case", async ({ openApp }) => {
  const page = await openApp();
  const settled = await inModules(page, (m) => ["123456", "plx-ab1", "PLX123", "12 34", "pLx-7", "PLX-"].map(m.settleUserId));
  expect(settled).toEqual(["PLX-123456", "PLX-AB1", "PLX-PLX123", "PLX-12 34", "PLX-7", "PLX-"]);
  const generated = await inModules(page, (m) => {
    const ids = [m.settleUserId("")];
    const random = Math.random;
    for (const r of [0, 0.9999999999]) {
      Math.random = () => r;
      ids.push(m.genPLXId());
    }
    Math.random = random;
    return ids;
  });
  expect(generated[0]).toMatch(/^PLX-[1-9]\d{5}$/);
  expect(generated.slice(1)).toEqual(["PLX-100000", "PLX-999999"]);
});

test("when the account document cannot be read, registration stores nothing and says why", async ({ store, openApp, alerts }) => {
  await store.inject({ method: "GET", path: store.contentsPath(ACCOUNT_PATH), status: 500, count: 2 });
  const page = await openApp();
  await expect.poll(() => alerts.length).toBe(1);

  await fillRegistration(page, { nick: "Ola", email: "ola@example.pl", password: "tajne-hasło", birth: "2000-01-01" });
  await pressRegister(page);
  await expect(page.locator("#regStatus")).toHaveText("Błąd: Błąd GitHub (500) przy odczycie.");
  expect((await statusOf(page, "regStatus")).className).toBe("status error");
  expect((await store.requests()).filter((r) => r.method === "PUT" || r.method === "POST")).toEqual([]);
  expect(await inModules(page, (m) => m.accountDoc)).toBeNull();
});

test("a failed save keeps nothing in memory, so the same registration may simply be done again", async ({ store, openApp }) => {
  const page = await openLoaded(openApp);
  await store.inject({ method: "PUT", path: store.contentsPath(ACCOUNT_PATH), status: 500 });
  await fillRegistration(page, { nick: "Ola", email: "Ola@example.pl", password: "tajne-hasło", birth: "2000-01-01", id: "plx-9" });
  await pressRegister(page);
  await expect(page.locator("#regStatus")).toHaveText("Błąd: Błąd zapisu GitHub (500).", { timeout: 15_000 });
  expect((await statusOf(page, "regStatus")).className).toBe("status error");
  expect(await inModules(page, (m) => m.getUserById("PLX-9"))).toBeNull();
  expect(await store.outbox()).toEqual([]);
  await expect(page.locator("#loginUser")).toHaveValue("");

  await pressRegister(page);
  await expect(page.locator("#regStatus")).toHaveText("Konto utworzone. Twoje ID: PLX-9. Sprawdź e-mail z kodem weryfikacyjnym.", { timeout: 15_000 });
  expect(await store.commitMessages()).toEqual(["Plotnix – new account"]);
});

test.describe("a failed mail leaves the account stored", () => {
  const cases = [
    {
      name: "the service refuses the key",
      overrides: { EMAILJS_PUBLIC_KEY: "otherPublicKey017" },
      text: "Błąd: EmailJS: The public key is invalid",
      errorLine: true,
    },
    {
      name: "the mail library did not load",
      arrange: (page) => page.route("**/vendor/email.min.js", (route) => route.abort()),
      text: "Błąd: emailjs is not defined",
      errorLine: false,
    },
  ];
  for (const { name, overrides, arrange, text, errorLine } of cases) {
    test(name, async ({ store, page, openApp }) => {
      const lines = consoleLines(page);
      if (arrange) await arrange(page);
      await openLoaded(openApp, overrides);
      await fillRegistration(page, { nick: "Ola", email: "ola@example.pl", password: "tajne-hasło", birth: "2000-01-01", id: "PLX-5" });
      await pressRegister(page);
      await expect(page.locator("#regStatus")).toHaveText(text, { timeout: 15_000 });
      expect(lines.some((line) => line.startsWith("EmailJS ERROR:"))).toBe(errorLine);
      expect(Object.keys(await storedAccounts(store))).toContain("PLX-5");
      expect(await store.outbox()).toEqual([]);
      await expect(page.locator("#verUser")).toHaveValue("");
    });
  }
});

test("one press, one account: the button is disabled while a registration runs, and a second press does nothing", async ({ store, openApp }) => {
  const page = await openLoaded(openApp);
  await fillRegistration(page, { nick: "Ola", email: "ola@example.pl", password: "tajne-hasło", birth: "2000-01-01", id: "PLX-77" });
  await store.inject({ method: "PUT", path: store.contentsPath(ACCOUNT_PATH), delayMs: 1000 });
  // A second press, with another e-mail, while the first still runs: through the handler
  // itself, as a click that came through would call it.
  const outcome = await inModules(page, async (m) => {
    const first = m.register();
    const button = document.getElementById("registerBtn");
    const whileRunning = { disabled: button.disabled, status: document.getElementById("regStatus").textContent };
    document.getElementById("regEmail").value = "inna@example.pl";
    const second = await m.register();
    await first;
    return { whileRunning, second: second === undefined, disabledAfter: button.disabled };
  });
  expect(outcome).toEqual({ whileRunning: { disabled: true, status: "Wysyłanie…" }, second: true, disabledAfter: false });
  await expect(page.locator("#regStatus")).toHaveText(/^Konto utworzone\. Twoje ID: PLX-77\./);
  expect(await store.commitMessages()).toEqual(["Plotnix – new account"]);
  expect(Object.keys(await storedAccounts(store))).toEqual(["_meta", "_groups", "PLX-77"]);
  expect(await store.outbox()).toHaveLength(1);
});

test("simpleHash: the old 32-bit digest", async ({ openApp }) => {
  const page = await openApp();
  const cases = [
    ["abc", "h96354"],
    ["", "h0"],
    ["bdbdykmllz\u1223", "h2147483648"], // the most negative 32-bit value, without wrap-around
    ["plotnix", "h480778852"],
    ["uvkaqqzfou\ud7ed", "h480778852"], // the negative of "plotnix"'s value
    ["😀", "h1772899"], // two surrogate code units
  ];
  const digests = await inModules(page, (m, texts) => texts.map(m.simpleHash), cases.map(([text]) => text));
  expect(digests).toEqual(cases.map(([, digest]) => digest));
});
