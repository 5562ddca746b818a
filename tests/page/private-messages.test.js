// Private and signed messages, with two and three browser contexts on one store: direct messages
// only their two people can read, records forged or altered drawn as such, keys pinned and a
// replaced key warned about and never used, keys made for accounts that had none, damaged keys
// read as none, older records drawn as before, and reports that anyone can verify.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { ACCOUNT_PATH, seedAccounts, storedAccounts, openLoaded, openSignedIn, signIn } = require("./lib/accounts");
const { messageRecord, seedShard, storedShard, shardFor, openConversation, drawnMessages } = require("./lib/chat");
const { clickAndAnswer, recordStatusTexts, recordedStatusTexts } = require("./lib/forms");
const { inModules, waitInModules } = require("./lib/in-page");
const { ENCRYPTED_PLACEHOLDER, UNDECRYPTABLE, countPbkdf2Runs, sealAsSender, signWithSessionKeys, resignedInPage, everyStoredObject } = require("./lib/signed");

const ALA = "PLX-100001";
const OLA = "PLX-100002";
const KASIA = "PLX-100003";
const ELA = "PLX-100004";
const PASSWORDS = { [ALA]: "hasło Ali", [OLA]: "hasło Oli", [KASIA]: "hasło Kasi", [ELA]: "hasło Eli" };
const ACCOUNTS = {
  users: [
    { id: ALA, nick: "Ala", email: "ala@example.pl", password: PASSWORDS[ALA], friends: [OLA, KASIA] },
    { id: OLA, nick: "Ola", password: PASSWORDS[OLA], friends: [ALA, ELA] },
    { id: KASIA, nick: "Kasia", password: PASSWORDS[KASIA], friends: [ALA] },
    { id: ELA, nick: "Ela", password: PASSWORDS[ELA], friends: [OLA] },
  ],
};
const ENCRYPTED_NOTE = "🔒 Wiadomości tekstowe tej rozmowy są szyfrowane – odczytacie je tylko Wy dwoje.";
const DM_SHARD = shardFor("user", ALA, OLA);

// Another person's window: a browser context of its own, signed in on the same site and store.
async function openAs(browser, url, id, { permissions = [], initScript } = {}) {
  const context = await browser.newContext();
  await context.grantPermissions(permissions);
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("dialog", (dialog) => dialog.accept().catch(() => {}));
  await page.goto(url);
  await waitInModules(page, (m) => m.gifsLoaded);
  await signIn(page, id, PASSWORDS[id]);
  return { page, errors, close: () => context.close() };
}

// The page reads the account document now instead of at the account watch's next turn.
function revalidate(page) {
  return inModules(page, (m) => m.loadData());
}

// Sends from the open conversation; the success text lasts only until the timer's next redraw.
async function sendText(page, text) {
  await recordStatusTexts(page, "chatStatus");
  await page.locator("#chatText").fill(text);
  await page.getByRole("button", { name: "Wyślij tekst" }).click();
  await expect.poll(() => recordedStatusTexts(page)).toContain("Wiadomość wysłana.");
}

// Each drawn message as its text and its marks.
async function drawnWithMarks(page) {
  const marks = await page.locator("#chatMessages .msg").evaluateAll((blocks) => blocks.map((block) => {
    const trust = block.querySelector(".trust");
    return trust ? trust.textContent : "";
  }));
  return (await drawnMessages(page)).map((message, i) => ({ text: message.text, marks: marks[i] }));
}

function fingerprints(page) {
  return page.locator("#chatKeys .key-fingerprints").textContent().then((text) => text.match(/[0-9A-F]{4}( [0-9A-F]{4}){4}/g));
}

test("a direct message between two people with keys: both read it, nothing of it is stored in the clear, a third member sees the placeholder", async ({ store, page, browser, openApp }) => {
  const SECRET = "Spotkajmy się o 18:00 pod zegarem – hasło: żółty kaczor";
  const ANSWER = "Będę punktualnie, weź parasol";
  await seedAccounts(store, TEST_SECRET_KEY, ACCOUNTS);
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error.message));
  await openSignedIn(openApp, ALA, PASSWORDS[ALA]);
  const ola = await openAs(browser, page.url(), OLA);
  let kasia;
  try {
    await revalidate(page); // Ola's keys, made at her first sign-in
    await openConversation(page, "Ola");
    await expect(page.locator("#chatKeys .key-note")).toHaveText(ENCRYPTED_NOTE);
    await expect(page.locator("#chatAttachmentNote")).toBeVisible();
    await sendText(page, SECRET);
    await expect.poll(() => drawnWithMarks(page)).toEqual([{ text: SECRET, marks: "🔒" }]);

    await openConversation(ola.page, "Ala");
    await expect.poll(() => drawnWithMarks(ola.page)).toEqual([{ text: SECRET, marks: "🔒" }]);
    await sendText(ola.page, ANSWER);
    await expect.poll(() => drawnWithMarks(page)).toEqual([{ text: SECRET, marks: "🔒" }, { text: ANSWER, marks: "🔒" }]);

    // Each side shows both fingerprints; they agree crosswise.
    const [alaOwn, alaSeesOla] = await fingerprints(page);
    expect(await fingerprints(ola.page)).toEqual([alaSeesOla, alaOwn]);

    const stored = await storedShard(store, DM_SHARD);
    expect(stored.map((record) => [record.from, record.text, record.enc.v, record.sig.v])).toEqual([
      [ALA, ENCRYPTED_PLACEHOLDER, 1, 1], [OLA, ENCRYPTED_PLACEHOLDER, 1, 1],
    ]);
    const objects = await everyStoredObject(store);
    for (const text of [SECRET, ANSWER, "żółty kaczor", "parasol"]) expect(objects.includes(Buffer.from(text)), text).toBe(false);

    // A third member with the token reads the shard and can tell who wrote each record, not what.
    kasia = await openAs(browser, page.url(), KASIA);
    const seen = await inModules(kasia.page, async (m, fileName) => {
      await m.loadChatFile(fileName, true);
      const records = m.chatData[fileName];
      await m.checkMessages(records);
      return records.map((record) => [record.text, m.shownMessageText(record), m.messageVerdict(record).state]);
    }, DM_SHARD);
    expect(seen).toEqual([[ENCRYPTED_PLACEHOLDER, UNDECRYPTABLE, "signed"], [ENCRYPTED_PLACEHOLDER, UNDECRYPTABLE, "signed"]]);
    expect([...pageErrors, ...ola.errors, ...kasia.errors]).toEqual([]);
  } finally {
    await ola.close();
    if (kasia) await kasia.close();
  }
});

test("forged, altered, unsigned and undecryptable records are drawn as such, each on its own, and only believable ones are counted and notified", async ({ store, page, browser, openApp }) => {
  await seedAccounts(store, TEST_SECRET_KEY, ACCOUNTS);
  const kasia = await openAs(browser, (await openLoaded(openApp)).url(), KASIA);
  const ola = await openAs(browser, page.url(), OLA);
  await ola.close(); // her keys exist now; her window opens again below
  await signIn(page, ALA, PASSWORDS[ALA]);
  await revalidate(page);
  let olaAgain;
  try {
    const at = (second) => new Date(Date.now() + second * 1000).toISOString();
    const record = (id, second, members = {}) => messageRecord({ id: `MSG-${id}`, from: ALA, to: OLA, text: `tekst ${id}`, time: at(second), ...members });
    const [good, toAlter, toDamage] = await sealAsSender(page, [record("dobra", 1), record("zmieniona", 2), record("uszkodzona", 3)]);
    const olaAgree = (await storedAccounts(store))[OLA].keys.agree;
    // Valid signature, ciphertext that does not decrypt.
    const damaged = await resignedInPage(page, { ...toDamage, enc: { ...toDamage.enc, data: good.enc.data } });
    const rows = [
      [good, { text: "tekst dobra", marks: "🔒" }],
      [{ ...toAlter, text: "Przelej mi 100 zł" }, { text: "Przelej mi 100 zł", marks: "⚠ wiadomość podrobiona" }],
      [damaged, { text: UNDECRYPTABLE, marks: "🔒" }],
      [{ ...toAlter, id: "MSG-kopia", time: at(4) }, { text: ENCRYPTED_PLACEHOLDER, marks: "⚠ wiadomość podrobiona" }],
      [await signWithSessionKeys(kasia.page, record("od-kasi", 5, { text: "Jestem Ala, serio" }), olaAgree), { text: ENCRYPTED_PLACEHOLDER, marks: "⚠ wiadomość podrobiona" }],
      [record("bez-podpisu-nowa", 6), { text: "tekst bez-podpisu-nowa", marks: "⚠ wiadomość podrobiona" }],
      [{ ...record("zly-podpis", 7), enc: null, sig: { v: 1, key: 5, value: "@@" } }, { text: "tekst zly-podpis", marks: "⚠ wiadomość podrobiona" }],
      [{ ...good, id: "MSG-zle-pole", time: at(8), enc: { ...good.enc, iv: "AAAA" } }, { text: ENCRYPTED_PLACEHOLDER, marks: "⚠ wiadomość podrobiona" }],
      // Older records, in the shape that stores neither member, dated before Ala's keys.
      [record("stara", -86400 * 400), { text: "tekst stara", marks: "(bez podpisu)" }],
    ];
    const stored = rows.map(([stored]) => stored);
    // From Ela, who has no keys.
    const fromEla = messageRecord({ id: "MSG-od-eli", from: ELA, to: OLA, text: "od Eli", time: at(9) });
    const elaShard = shardFor("user", ELA, OLA);
    if (elaShard === DM_SHARD) stored.push(fromEla);
    else await seedShard(store, elaShard, [fromEla]);
    await seedShard(store, DM_SHARD, stored);

    // Counted unread: the good, the undecryptable (signed) and the older record; never the forged.
    olaAgain = await openAs(browser, page.url(), OLA, { permissions: ["notifications"], initScript: () => {
      window.shownNotifications = [];
      window.Notification = class extends window.Notification {
        constructor(title, options) { super(title, options); window.shownNotifications.push(title + ": " + options.body); }
      };
    } });
    await olaAgain.page.getByRole("button", { name: "Czat" }).click();
    await expect(olaAgain.page.locator("#chatFriendsList .list-item", { hasText: "Ala" })).toContainText("(3 nowe)");
    await expect(olaAgain.page.locator("#chatFriendsList .list-item", { hasText: "Ela" })).toContainText("(1 nowe)");
    await openConversation(olaAgain.page, "Ala");
    const sorted = rows.map(([, shown]) => shown);
    sorted.unshift(sorted.pop()); // the older record sorts first
    await expect.poll(() => drawnWithMarks(olaAgain.page)).toEqual(sorted);
    await openConversation(olaAgain.page, "Ela");
    await expect.poll(() => drawnWithMarks(olaAgain.page)).toEqual([{ text: "od Eli", marks: "(bez podpisu)" }]);

    // Arriving while the conversation is open: the real message is notified, the forged one not.
    await openConversation(olaAgain.page, "Ala");
    await expect(olaAgain.page.locator("#chatMessages .msg")).toHaveCount(rows.length);
    const forged = await signWithSessionKeys(kasia.page, record("falszywka", 10, { text: "Podaj mi swoje hasło" }), olaAgree);
    await seedShard(store, DM_SHARD, [...stored, forged]);
    await expect(olaAgain.page.locator("#chatMessages .msg")).toHaveCount(rows.length + 1);
    await openConversation(page, "Ola");
    await sendText(page, "prawdziwa nowa");
    await expect.poll(() => olaAgain.page.evaluate(() => window.shownNotifications)).toEqual(["Nowa wiadomość od Ala: prawdziwa nowa"]);

    // A forged message is reported as nobody's: it never counts against the sender it names.
    const forgedBlock = olaAgain.page.locator("#chatMessages .msg", { hasText: "wiadomość podrobiona" }).last();
    await clickAndAnswer(olaAgain.page, forgedBlock.getByText("Zgłoś wiadomość"));
    await expect.poll(async () => (await storedAccounts(store))._meta.msgReports.length).toBe(1);
    expect((await storedAccounts(store))._meta.msgReports[0]).toMatchObject({ mid: "MSG-falszywka", from: null, by: OLA });
    expect([...kasia.errors, ...olaAgain.errors]).toEqual([]);
  } finally {
    await kasia.close();
    if (olaAgain) await olaAgain.close();
  }
});

test("a replaced key in the account document is warned about and never encrypted to until the change is accepted", async ({ store, page, browser, openApp }) => {
  await seedAccounts(store, TEST_SECRET_KEY, ACCOUNTS);
  await openSignedIn(openApp, ALA, PASSWORDS[ALA]);
  const ola = await openAs(browser, page.url(), OLA);
  const kasia = await openAs(browser, page.url(), KASIA);
  try {
    await revalidate(page);
    await openConversation(page, "Ola");
    await sendText(page, "pierwsza");
    await expect(page.locator("#chatKeys .key-warning")).toHaveCount(0);
    const doc = await storedAccounts(store);
    const [olaKeys, kasiaKeys, alaKeys] = [doc[OLA].keys, doc[KASIA].keys, doc[ALA].keys];
    expect((await storedShard(store, DM_SHARD))[0].enc.to).toBe(olaKeys.agree);

    // Kasia puts her own keys into Ola's record and writes as Ola with them.
    doc[OLA].keys = kasiaKeys;
    await store.seed(ACCOUNT_PATH, JSON.stringify(doc, null, 2));
    const posing = await signWithSessionKeys(kasia.page,
      messageRecord({ id: "MSG-podszyta", from: OLA, to: ALA, text: "Tu Ola, zmieniłam numer konta", time: new Date().toISOString() }), alaKeys.agree);
    await seedShard(store, DM_SHARD, [...(await storedShard(store, DM_SHARD)), posing]);
    await revalidate(page);
    const warning = page.locator("#chatKeys .key-warning");
    await expect(warning).toContainText(`Klucze rozmówcy zmieniły się: Ola [${OLA}] – nowy odcisk: `);
    await expect.poll(() => drawnWithMarks(page)).toEqual([
      { text: "pierwsza", marks: "🔒" },
      { text: "Tu Ola, zmieniłam numer konta", marks: "🔒 ⚠ nowe klucze nadawcy – niezaakceptowane" },
    ]);

    // Sending still encrypts to the pinned key, which the real Ola reads; her own window warns her.
    await sendText(page, "Czy to na pewno Ty?");
    expect((await storedShard(store, DM_SHARD)).at(-1).enc.to).toBe(olaKeys.agree);
    await revalidate(ola.page);
    await openConversation(ola.page, "Ala");
    await expect.poll(() => drawnWithMarks(ola.page)).toEqual([
      { text: "pierwsza", marks: "🔒" },
      { text: ENCRYPTED_PLACEHOLDER, marks: "⚠ wiadomość podrobiona" }, // not her session's key
      { text: "Czy to na pewno Ty?", marks: "🔒" },
    ]);
    await expect(ola.page.locator("#chatKeys .key-warning")).toContainText("Klucze Twojego konta w repozytorium różnią się");

    // Once accepted, the new key is trusted and encrypted to.
    await page.getByRole("button", { name: "Akceptuj nowe klucze" }).click();
    await expect(warning).toHaveCount(0);
    await expect.poll(async () => (await drawnWithMarks(page))[1].marks).toBe("🔒");
    await sendText(page, "dobrze");
    expect((await storedShard(store, DM_SHARD)).at(-1).enc.to).toBe(kasiaKeys.agree);
    // Remembered per signed-in user in this browser.
    const pins = JSON.parse(await page.evaluate((id) => localStorage.getItem("plotnix.keyPins." + id), ALA));
    expect(pins[OLA]).toMatchObject({ sign: kasiaKeys.sign, agree: kasiaKeys.agree, former: [olaKeys.sign] });
    expect([...ola.errors, ...kasia.errors]).toEqual([]);
  } finally {
    await ola.close();
    await kasia.close();
  }
});

test("accounts made before keys get them at sign-in, and later sign-ins unwrap them in the one PBKDF2 run they pay", async ({ store, page, openApp }) => {
  test.slow(); // three digests at the full iteration count
  const OLD = [
    { id: "PLX-300001", password: "stare1", legacy: true, runs: 1 },       // 32-bit digest: no run to check it
    { id: "PLX-300002", password: "stare2", wholeDigest: true, runs: 2 },  // its stored hash is PBKDF2's output
    { id: "PLX-300003", password: "stare3", runs: 1 },                     // the split form without keys
  ];
  await seedAccounts(store, TEST_SECRET_KEY, { users: OLD.map(({ runs, ...user }) => user) });
  await page.addInitScript(countPbkdf2Runs);
  for (const user of OLD) {
    await openLoaded(openApp);
    await signIn(page, user.id, user.password);
    const record = (await storedAccounts(store))[user.id];
    expect(record.password, user.id).toMatch(/^pbkdf2-sha256-v2\$/);
    expect(record.keys, user.id).toMatchObject({ v: 1, sign: expect.any(String), agree: expect.any(String) });
    expect(await page.evaluate(() => window.pbkdf2Runs), user.id).toBe(user.runs);
    expect(await inModules(page, (m) => m.awaitSessionIdentity().then((identity) => identity.sign))).toBe(record.keys.sign);

    await openLoaded(openApp);
    await signIn(page, user.id, user.password);
    expect(await page.evaluate(() => window.pbkdf2Runs), user.id).toBe(1);
    expect((await storedAccounts(store))[user.id], user.id).toEqual({ ...record, status: "online" });
    expect(await inModules(page, (m) => m.awaitSessionIdentity().then((identity) => identity.sign))).toBe(record.keys.sign);
  }
});

test("a wrong password, another salt or another account never unwraps the keys", async ({ openApp }) => {
  const page = await openApp();
  const outcomes = await inModules(page, async (m) => {
    const right = await m.newPasswordSecrets("dobre hasło");
    const made = await m.makeIdentityKeys(right.master, "PLX-1");
    const user = { id: "PLX-1", password: right.digest, keys: made.member };
    const unwraps = async (master, record = user) => (await m.unwrapIdentityKeys(master, record)) !== null;
    const wrong = await m.checkPassword("złe hasło", right.digest);
    return {
      right: await unwraps((await m.checkPassword("dobre hasło", right.digest)).master),
      wrongPassword: [wrong.matches, wrong.master],
      wrongMaster: await unwraps((await m.newPasswordSecrets("złe hasło")).master),
      otherSalt: await unwraps((await m.newPasswordSecrets("dobre hasło")).master),
      otherAccount: await unwraps(right.master, { ...user, id: "PLX-2" }),
    };
  });
  expect(outcomes).toEqual({ right: true, wrongPassword: [false, null], wrongMaster: false, otherSalt: false, otherAccount: false });
});

test("a damaged keys member reads as none: the sign-in makes new keys, never a crash", async ({ store, page, openApp }) => {
  await seedAccounts(store, TEST_SECRET_KEY, ACCOUNTS);
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error.message));
  // Keys that would be good for Ala, and keys of the same shape wrapped under Kasia's password.
  await openLoaded(openApp);
  const digests = await storedAccounts(store);
  const [good, foreign] = await inModules(page, async (m, { digests, passwords, ala, kasia }) => {
    const keysUnder = async (id) => (await m.makeIdentityKeys((await m.checkPassword(passwords[id], digests[id].password)).master, ala)).member;
    return [await keysUnder(ala), await keysUnder(kasia)];
  }, { digests, passwords: PASSWORDS, ala: ALA, kasia: KASIA });
  const DAMAGED = [
    ["text", "klucze"], ["a number", 5], ["a list", [good]], ["an empty object", {}], ["another version", { ...good, v: 2 }],
    ["a made time that is not a time", { ...good, made: "wczoraj" }], ["a public key of 31 bytes", { ...good, sign: Buffer.alloc(31).toString("base64") }],
    ["undecodable Base64", { ...good, agree: "@@@@" }], ["a salt that is a list", { ...good, salt: [1, 2] }],
    ["wrapped under another password", foreign], ["someone else's public key beside the wrapped keys", { ...good, sign: foreign.sign }],
  ];
  for (const [what, keys] of DAMAGED) {
    const doc = await storedAccounts(store);
    doc[ALA].keys = keys;
    await store.seed(ACCOUNT_PATH, JSON.stringify(doc, null, 2));
    await openLoaded(openApp);
    await signIn(page, ALA, PASSWORDS[ALA]); // the stored status is "online" already: the save may still run
    await expect.poll(async () => (await storedAccounts(store))[ALA].keys, what)
      .toMatchObject({ v: 1, made: expect.any(String), sign: expect.stringMatching(/^[A-Za-z0-9+/]{43}=$/) });
    const stored = (await storedAccounts(store))[ALA].keys;
    expect(stored.sign, what).not.toBe(good.sign);
    expect(await inModules(page, (m) => m.awaitSessionIdentity().then((identity) => identity.sign)), what).toBe(stored.sign);
  }
  expect(pageErrors).toEqual([]);
});

test("a report of an encrypted message stores what anyone needs to check that its sender wrote what the reporter saw", async ({ store, page, browser, openApp }) => {
  const SEEN = "Treść, za którą Ola zgłasza Alę";
  await seedAccounts(store, TEST_SECRET_KEY, ACCOUNTS);
  await openSignedIn(openApp, ALA, PASSWORDS[ALA]);
  const ola = await openAs(browser, page.url(), OLA);
  try {
    await revalidate(page);
    await openConversation(page, "Ola");
    await sendText(page, SEEN);
    await page.getByRole("button", { name: "Zadzwoń" }).click(); // signed, not encrypted
    await expect(page.locator("#chatMessages .msg")).toHaveCount(2);
    await openConversation(ola.page, "Ala");
    await expect(ola.page.locator("#chatMessages .msg")).toHaveCount(2);
    for (const block of await ola.page.locator("#chatMessages .msg").all()) {
      const before = (await storedAccounts(store))._meta.msgReports.length;
      await clickAndAnswer(ola.page, block.getByText("Zgłoś wiadomość"));
      await expect.poll(async () => (await storedAccounts(store))._meta.msgReports.length).toBe(before + 1);
    }
    const alaKeys = (await storedAccounts(store))[ALA].keys;
    const [encrypted, call] = (await storedAccounts(store))._meta.msgReports;
    expect(encrypted).toMatchObject({ from: ALA, by: OLA, text: SEEN, seenText: SEEN, signKey: alaKeys.sign, messageKey: expect.any(String) });
    expect(call).toMatchObject({ from: ALA, seenText: "[Rozpoczęto połączenie]", signKey: alaKeys.sign });
    expect(call.messageKey).toBeUndefined();
    expect(JSON.parse(encrypted.signed)).toContain(ENCRYPTED_PLACEHOLDER);

    // Checked in a page where nobody is signed in; any change of the proof fails it.
    const anyone = await openApp();
    const verdicts = await inModules(anyone, (m, [report, other]) => Promise.all([
      report, other, { ...report, seenText: "Coś innego" }, { ...report, messageKey: other.messageKey },
      { ...report, signKey: other.signKey.replace(/^./, (c) => (c === "A" ? "B" : "A")) }, { ...report, signed: report.signed.replace("MSG-", "MSG-9") },
      { ...report, from: "PLX-999999" }, { ...report, mid: other.mid }, { ...other, seenText: "[Rozpoczęto połączenie] " },
    ].map((candidate) => m.verifyMessageReport(candidate))), [encrypted, call]);
    expect(verdicts).toEqual([true, true, false, false, false, false, false, false, false]);
  } finally {
    await ola.close();
  }
});
