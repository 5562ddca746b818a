// Sending: every refusal in its order, the stored record of each message kind, a refused write,
// files chosen in the chooser, uploaded and sent, and files whose send is refused, never uploaded.
const fs = require("fs");
const os = require("os");
const path = require("path");
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { seedAccounts, openSignedIn } = require("./lib/accounts");
const { messageRecord, seedShard, storedShard, shardFor, openConversation, chooseChatFile, pauseTimers, stopUnreadChecksAfterFirst } = require("./lib/chat");
const { inModules } = require("./lib/in-page");

const ME = "PLX-100001";
const OLA = "PLX-100002";
const EWA = "PLX-100003";
const OBCY = "PLX-100004";
const GROUP = "GRP-100001";
const OTHER_GROUP = "GRP-100002";
const ACCOUNTS = {
  users: [
    { id: ME, nick: "Ala", password: "x", friends: [OLA, EWA], groups: [GROUP] },
    { id: OLA, nick: "Ola", password: "x", friends: [ME], groups: [GROUP] },
    { id: EWA, nick: "Ewa", password: "x", friends: [ME] },
    { id: OBCY, nick: "Obcy", password: "x" },
  ],
  groups: {
    [GROUP]: { id: GROUP, name: "Paczka", owner: ME, moderators: [], members: [ME, OLA] },
    [OTHER_GROUP]: { id: OTHER_GROUP, name: "Cudza", owner: OLA, moderators: [], members: [OLA] },
  },
};
const BLOCK_TEXT = "Nie możesz wysłać – między wami jest blokada (Ty lub on).";
const BAN_TEXT = "Ten użytkownik jest zbanowany – nie można do niego pisać.";

async function signedIn(store, openApp) {
  await seedAccounts(store, TEST_SECRET_KEY, ACCOUNTS);
  const page = await openSignedIn(openApp, ME, "x");
  await page.getByRole("button", { name: "Czat" }).click();
  return page;
}

async function statusOf(page) {
  return page.locator("#chatStatus").evaluate((line) => ({ text: line.textContent, ok: line.classList.contains("ok"), error: line.classList.contains("error") }));
}

const MEMBER_ORDER = ["id", "from", "to", "group", "text", "type", "time", "fileId", "fileName", "fileUrl", "enc", "sig"];

test("every refusal of a send, in its order, stores nothing and keeps the typed text", async ({ store, page, openApp }) => {
  await seedShard(store, shardFor("user", ME, EWA), []);
  await store.seed(shardFor("user", ME, OBCY), '{"zepsuty": true}');
  // The first unread check at sign-in meets a failed read: Ola's shard stays unread for the send.
  await store.inject({ method: "GET", path: store.contentsPath(shardFor("user", ME, OLA)), status: 500 });
  await page.clock.install();
  await signedIn(store, openApp);
  await pauseTimers(page);
  await stopUnreadChecksAfterFirst(page);
  const pristine = await inModules(page, (m) => JSON.stringify(m.accountDoc));
  const failures = {
    read: () => store.inject({ method: "GET", path: store.contentsPath(shardFor("user", ME, OLA)), status: 500 }),
    write: () => store.inject({ method: "PUT", path: store.contentsPath(shardFor("user", ME, EWA)), status: 500 }),
  };
  // [what, typed text, target, change to the signed-in page's state, store failure, expected text]
  const CASES = [
    ["blank text", "  \t ", ["user", OLA], null, null, "Wpisz treść wiadomości."],
    ["no target", "hej", [null, null], null, null, "Najpierw wybierz rozmówcę lub grupę."],
    ["half a target", "hej", ["user", null], null, null, "Najpierw wybierz rozmówcę lub grupę."],
    ["no record of the sender", "hej", ["user", OLA], `delete m.accountDoc['${ME}']`, null, "Brak zalogowanego użytkownika."],
    ["partner gone", "hej", ["user", "PLX-199999"], null, null, "Nie znaleziono rozmówcy."],
    ["sender blocks", "hej", ["user", OLA], `m.getUserById('${ME}').blockedUsers = ['${OLA}']`, null, BLOCK_TEXT],
    ["partner blocks", "hej", ["user", OLA], `m.getUserById('${OLA}').blockedUsers = ['${ME}']`, null, BLOCK_TEXT],
    ["partner deleted", "hej", ["user", OLA], `m.getUserById('${OLA}').deleted = true`, null, BLOCK_TEXT],
    ["partner blocked and banned", "hej", ["user", OLA], `m.getUserById('${OLA}').banned = true; m.getUserById('${ME}').blockedUsers = ['${OLA}']`, null, BLOCK_TEXT],
    ["partner banned", "hej", ["user", OLA], `m.getUserById('${OLA}').banned = true`, null, BAN_TEXT],
    ["group gone", "hej", ["group", "GRP-199999"], null, null, "Nie znaleziono grupy."],
    ["not a member", "hej", ["group", OTHER_GROUP], null, null, "Nie jesteś członkiem tej grupy."],
    ["no member list", "hej", ["group", GROUP], `delete m.accountDoc._groups['${GROUP}'].members`, null, "Nie jesteś członkiem tej grupy."],
    ["shard read fails", "hej", ["user", OLA], null, "read", "Błąd ładowania czatu: Błąd GitHub (500) przy odczycie czatu."],
    ["shard write refused", "hej", ["user", EWA], null, "write", "Błąd zapisu wiadomości: Błąd zapisu czatu GitHub (500)."],
    ["shard unreadable", "hej", ["user", OBCY], null, null, "Błąd zapisu wiadomości: Plik czatu w repozytorium jest uszkodzony – zapis wstrzymany, aby nie nadpisać danych."],
  ];
  for (const [what, typed, [type, id], change, failure, expected] of CASES) {
    await inModules(page, (m, [pristine, type, id]) => {
      m.installAccountDoc({ value: JSON.parse(pristine), intact: true });
      m.setChatTarget(type, id);
    }, [pristine, type, id]);
    if (change) await inModules(page, `(m) => { ${change}; }`);
    await store.reset();
    if (failure) await failures[failure]();
    await page.locator("#chatText").fill(typed);
    await page.getByRole("button", { name: "Wyślij tekst" }).click();
    await expect(page.locator("#chatStatus"), what).toHaveText(expected);
    expect(await statusOf(page), what).toEqual({ text: expected, ok: false, error: true });
    expect(await page.locator("#chatText").inputValue(), what).toBe(typed);
    const stored = (await store.requests()).filter((r) => r.method === "PUT" && r.status >= 200 && r.status < 300);
    expect(stored, what).toEqual([]);
  }
  expect(await store.readText(shardFor("user", ME, OBCY))).toBe('{"zepsuty": true}');
});

test("each kind of message is stored whole, the input emptied and the success shown", async ({ store, page, openApp }) => {
  await page.clock.install();
  await signedIn(store, openApp);
  await pauseTimers(page);
  const before = await page.evaluate(() => Date.now());
  await openConversation(page, "Ola");
  await page.locator("#chatText").fill("  Cześć 🙂 <b>!</b>  ");
  await page.getByRole("button", { name: "Wyślij tekst" }).click();
  await expect(page.locator("#chatStatus")).toHaveText("Wiadomość wysłana.");
  expect(await statusOf(page)).toEqual({ text: "Wiadomość wysłana.", ok: true, error: false });
  expect(await page.locator("#chatText").inputValue()).toBe("");
  await expect(page.locator("#chatMessages .msg.me .bubble")).toHaveText(["Cześć 🙂 <b>!</b>"]);

  // A call leaves typed text alone: only the text a send took leaves the field. A group
  // message has no recipient.
  await page.locator("#chatText").fill("nie wysłane");
  await page.getByRole("button", { name: "Zadzwoń" }).click();
  await expect(page.locator("#chatMessages .msg.me")).toHaveCount(2);
  expect(await page.locator("#chatText").inputValue()).toBe("nie wysłane");
  await openConversation(page, "Paczka");
  await page.locator("#chatText").fill("do grupy");
  await page.getByRole("button", { name: "Wyślij tekst" }).click();
  await expect(page.locator("#chatMessages .msg.me")).toHaveCount(1);

  const direct = await storedShard(store, shardFor("user", ME, OLA));
  const group = await storedShard(store, shardFor("group", ME, GROUP));
  for (const record of [...direct, ...group]) {
    expect(Object.keys(record)).toEqual(MEMBER_ORDER);
    expect(record.id).toMatch(/^MSG-\d+-\d{1,4}$/);
    expect(Number(record.id.split("-")[1])).toBeGreaterThanOrEqual(before);
    expect(new Date(record.time).toISOString()).toBe(record.time);
    // Signed by the sender's key; in the clear, as Ola has no keys yet.
    expect(record.enc).toBe(null);
    expect(record.sig).toMatchObject({ v: 1, key: expect.stringMatching(/^[A-Za-z0-9+/]{43}=$/), value: expect.stringMatching(/^[A-Za-z0-9+/]{86}==$/) });
  }
  const fields = ({ from, to, group, text, type, fileId, fileName, fileUrl }) => ({ from, to, group, text, type, fileId, fileName, fileUrl });
  const NO_FILE = { fileId: null, fileName: null, fileUrl: null };
  expect(direct.map(fields)).toEqual([
    { from: ME, to: OLA, group: null, text: "Cześć 🙂 <b>!</b>", type: "text", ...NO_FILE },
    { from: ME, to: OLA, group: null, text: "[Rozpoczęto połączenie]", type: "call", ...NO_FILE },
  ]);
  expect(group.map(fields)).toEqual([{ from: ME, to: null, group: GROUP, text: "do grupy", type: "text", ...NO_FILE }]);
  expect((await store.commitMessages()).slice(0, 3)).toEqual(Array(3).fill("Plotnix – new chat message"));
});

test("a failed write keeps the text, draws nothing unsent, and its failure outlives the timer's redraws", async ({ store, page, openApp }) => {
  await page.clock.install();
  const shard = shardFor("user", ME, OLA);
  await seedShard(store, shard, [messageRecord({ id: "MSG-1", from: OLA, to: ME, text: "hej", time: "2024-01-01T00:00:00.000Z" })]);
  await signedIn(store, openApp);
  await pauseTimers(page);
  await openConversation(page, "Ola");
  await expect(page.locator("#chatMessages .msg")).toHaveCount(1);
  await store.inject({ method: "PUT", path: store.contentsPath(shard), status: 500 });
  await page.locator("#chatText").fill("niewysłana");
  await page.getByRole("button", { name: "Wyślij tekst" }).click();
  const failure = "Błąd zapisu wiadomości: Błąd zapisu czatu GitHub (500).";
  await expect(page.locator("#chatStatus")).toHaveText(failure);
  expect(await page.locator("#chatText").inputValue()).toBe("niewysłana");
  await inModules(page, (m) => m.refreshChatView(false));
  await page.clock.runFor(1000);
  await expect(page.locator("#chatMessages .bubble")).toHaveText([/^hej/]);
  await expect(page.locator("#chatStatus")).toHaveText(failure);
  expect(await inModules(page, (m, shard) => m.chatData[shard].map((m) => m.text), shard)).toEqual(["hej"]);
  // Sent again, it is stored.
  await page.getByRole("button", { name: "Wyślij tekst" }).click();
  await expect(page.locator("#chatStatus")).toHaveText("Wiadomość wysłana.");
  expect((await storedShard(store, shard)).map((m) => m.text)).toEqual(["hej", "niewysłana"]);
});

test.describe("files", () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "plotnix-files-"));
  test.afterAll(() => fs.rmSync(folder, { recursive: true, force: true }));

  function fileOnDisk(name, bytes) {
    const file = path.join(folder, name);
    fs.writeFileSync(file, bytes);
    return file;
  }

  // The chat timer's redraw clears the status line, so these tests hold the timers still.
  async function signedInStill(store, page, openApp) {
    await page.clock.install();
    await signedIn(store, openApp);
    await pauseTimers(page);
    return page;
  }

  test("photos, files and recordings land under uploads with safe names and show their links", async ({ store, page, openApp }) => {
    await signedInStill(store, page, openApp);
    await openConversation(page, "Ola");
    const CASES = [
      ["Zdjęcie", "photo", "zdjęcie nad morzem 🙂.jpg", "zdj_cie_nad_morzem___.jpg", "[Wysłano zdjęcie]"],
      ["Plik", "file", "Umowa-v2.final.PDF", "Umowa-v2.final.PDF", "[Wysłano plik]"],
      ["Nagranie głosowe", "voice", "głos ÄÖ.ogg", "g_os___.ogg", "[Wysłano nagranie głosowe]"],
      ["Plik", "file", "Umowa-v2.final.PDF", "Umowa-v2.final.PDF", "[Wysłano plik]"], // the same file again
    ];
    for (const [index, [button, kind, name, safe, text]] of CASES.entries()) {
      const bytes = Buffer.from(`${kind} ${index} \u0000\u00ff`, "latin1");
      await chooseChatFile(page, button, fileOnDisk(name, bytes));
      await expect(page.locator("#chatStatus")).toHaveText("Plik wysłany.");
      await expect(page.locator("#chatMessages .msg")).toHaveCount(index + 1);
      const [record] = (await storedShard(store, shardFor("user", ME, OLA))).slice(-1);
      expect(record).toMatchObject({ from: ME, to: OLA, group: null, text, type: kind, fileName: name });
      expect(record.fileId).toMatch(/^FILE-\d+-\d{1,4}$/);
      const storedPath = `uploads/${record.fileId}__${safe}`;
      expect(record.fileUrl).toBe(`${store.apiRoot}/raw/${store.owner}/${store.name}/main/${storedPath}`);
      expect(await store.readBytes(storedPath)).toEqual(bytes);
      expect((await store.commitMessages()).slice(0, 2)).toEqual(["Plotnix – new chat message", `Plotnix – upload ${kind} ${safe}`]);
      const bubble = page.locator("#chatMessages .bubble").last();
      await expect(bubble).toContainText(`${text} ${name}`);
      expect(await bubble.locator("a").evaluateAll((links) => links.map((a) => [a.textContent, a.href]))).toEqual([["Pobierz / podgląd", record.fileUrl]]);
    }
  });

  test("a file is refused before upload without a target or over the size limit", async ({ store, page, openApp }) => {
    await signedInStill(store, page, openApp);
    const small = fileOnDisk("mały.txt", "abc");
    await chooseChatFile(page, "Plik", small); // the chooser opens without a target
    await expect(page.locator("#chatStatus")).toHaveText("Najpierw wybierz rozmówcę lub grupę.");
    await inModules(page, (m) => m.sendFileMessage("file", null));
    await expect(page.locator("#chatStatus")).toHaveText("Nie wybrano pliku.");

    await openConversation(page, "Ola");
    await store.reset();
    await chooseChatFile(page, "Zdjęcie", fileOnDisk("duże.jpg", Buffer.alloc(25 * 1024 * 1024 + 1)));
    await expect(page.locator("#chatStatus")).toHaveText("Błąd wysyłki pliku: Plik jest za duży – największy dozwolony rozmiar to 25 MB.");
    expect(await statusOf(page)).toMatchObject({ error: true });
    expect((await store.requests()).filter((r) => r.method === "PUT")).toEqual([]);
  });

  test("a photo the send step would refuse is not uploaded", async ({ store, page, openApp }) => {
    const damaged = shardFor("user", ME, OBCY);
    await store.seed(damaged, '{"zepsuty": true}');
    await signedInStill(store, page, openApp);
    const pristine = await inModules(page, (m) => JSON.stringify(m.accountDoc));
    const photo = fileOnDisk("zdjęcie.jpg", "jpeg");
    // [what, target, change to the signed-in page's state, expected text]
    const CASES = [
      ["blocked by the partner", ["user", OLA], `m.getUserById('${OLA}').blockedUsers = ['${ME}']`, BLOCK_TEXT],
      ["the partner blocked", ["user", OLA], `m.getUserById('${ME}').blockedUsers = ['${OLA}']`, BLOCK_TEXT],
      ["partner banned", ["user", OLA], `m.getUserById('${OLA}').banned = true`, BAN_TEXT],
      ["not a group member", ["group", OTHER_GROUP], null, "Nie jesteś członkiem tej grupy."],
      ["damaged shard", ["user", OBCY], null, "Błąd zapisu wiadomości: Plik czatu w repozytorium jest uszkodzony – zapis wstrzymany, aby nie nadpisać danych."],
    ];
    for (const [what, [type, id], change, expected] of CASES) {
      await inModules(page, (m, [pristine, type, id]) => {
        m.installAccountDoc({ value: JSON.parse(pristine), intact: true });
        m.setChatTarget(type, id);
      }, [pristine, type, id]);
      if (change) await inModules(page, `(m) => { ${change}; }`);
      await chooseChatFile(page, "Zdjęcie", photo);
      await expect(page.locator("#chatStatus"), what).toHaveText(expected);
      expect(await statusOf(page), what).toMatchObject({ error: true });
      expect(await store.storedPaths("uploads"), what).toEqual([]);
    }
    expect(await store.readText(damaged)).toBe('{"zepsuty": true}');
    expect(await store.readText(shardFor("user", ME, OLA))).toBeNull();

    // The same photo to a partner nothing stands between is uploaded and sent.
    await inModules(page, (m, pristine) => { m.installAccountDoc({ value: JSON.parse(pristine), intact: true }); }, pristine);
    await openConversation(page, "Ola");
    await chooseChatFile(page, "Zdjęcie", photo);
    await expect(page.locator("#chatStatus")).toHaveText("Plik wysłany.");
    expect(await store.storedPaths("uploads")).toHaveLength(1);
  });
});
