// Private and signed messages, with two and three browser contexts on one store: direct messages
// only their two people can read, records forged or altered drawn as such, keys pinned and a
// replaced key warned about and never used, keys made for accounts that had none, damaged keys
// read as none, older records drawn as before, and reports that anyone can verify.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { ACCOUNT_PATH, seedAccounts, storedAccounts, openLoaded, openSignedIn, signIn } = require("./lib/accounts");
const { messageRecord, seedShard, storedShard, shardFor, openConversation, drawnMessages } = require("./lib/chat");
const { recordStatusTexts, recordedStatusTexts } = require("./lib/forms");
const { inModules, waitInModules } = require("./lib/in-page");
const { ENCRYPTED_PLACEHOLDER, UNDECRYPTABLE, sealAsSender, signWithSessionKeys, resignedInPage, everyStoredObject } = require("./lib/signed");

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
    await forgedBlock.getByText("Zgłoś wiadomość").click();
    await expect.poll(async () => (await storedAccounts(store))._meta.msgReports.length).toBe(1);
    expect((await storedAccounts(store))._meta.msgReports[0]).toMatchObject({ mid: "MSG-falszywka", from: null, by: OLA });
    expect([...kasia.errors, ...olaAgain.errors]).toEqual([]);
  } finally {
    await kasia.close();
    if (olaAgain) await olaAgain.close();
  }
});
