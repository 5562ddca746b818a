// What a press binds and what it shows: a message goes to the conversation open at the press
// (or at the choice of its file) and is checked against that one, whatever is opened
// meanwhile; a button does one thing per press; text typed during a send stays; "Wysyłanie…"
// shows while a send runs; a send's failure stays until the person acts again, and a read's
// failure, in Polish, goes by itself once reads work again.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { ACCOUNT_PATH, seedAccounts, storedAccounts, openSignedIn } = require("./lib/accounts");
const { expectStatus, recordStatusTexts, recordedStatusTexts } = require("./lib/forms");
const { messageRecord, seedShard, storedShard, shardFor, openConversation, chooseChatFile, pauseTimers, runSeconds } = require("./lib/chat");
const { TINY_GIF, seedCatalogue, storedCatalogue, addGif } = require("./lib/gifs");
const { inModules } = require("./lib/in-page");

const ME = "PLX-650001";
const OLEK = "PLX-650002";
const EWA = "PLX-650003";
const GROUP = "GRP-650001";
const OLEK_SHARD = shardFor("user", ME, OLEK);
const EWA_SHARD = shardFor("user", ME, EWA); // the group's shard too
const PHOTO = { name: "las.jpg", mimeType: "image/jpeg", buffer: Buffer.from("jpeg") };
const OTHER_CONVERSATION = " (dotyczy poprzedniej rozmowy)";
const NO_CONNECTION = "Brak połączenia z repozytorium – sprawdź internet.";

async function signedIn(store, openApp) {
  await seedAccounts(store, TEST_SECRET_KEY, {
    users: [
      { id: ME, nick: "Ala", password: "x", friends: [OLEK, EWA], groups: [GROUP] },
      { id: OLEK, nick: "Olek", password: "x", friends: [ME], groups: [GROUP] },
      { id: EWA, nick: "Ewa", password: "x", friends: [ME] },
    ],
    groups: { [GROUP]: { id: GROUP, name: "Paczka", owner: OLEK, moderators: [], members: [OLEK, ME] } },
  });
  await seedCatalogue(store, []);
  return openSignedIn(openApp, ME, "x");
}

// Holds the page's requests with `method` to addresses matching `url` until release(): resolves
// { arrived (a promise of the first one's arrival), release() }.
async function holdRequests(page, url, method) {
  let release;
  const released = new Promise((resolve) => { release = resolve; });
  let arrive;
  const arrived = new Promise((resolve) => { arrive = resolve; });
  await page.route(url, async (route) => {
    if (route.request().method() !== method) return route.fallback();
    arrive();
    await released;
    return route.fallback();
  });
  return { arrived, release };
}

async function recordsIn(store, fileName) {
  return (await storedShard(store, fileName)) || [];
}

test("a photo goes to the conversation it was chosen in, whatever is opened during its upload", async ({ store, page, openApp }) => {
  await signedIn(store, openApp);
  await openConversation(page, "Olek");
  const upload = await holdRequests(page, /\/contents\/uploads\//, "PUT");
  await recordStatusTexts(page, "chatStatus");
  await chooseChatFile(page, "Zdjęcie", PHOTO);
  await upload.arrived;
  await openConversation(page, "Ewa");
  upload.release();
  await expect.poll(() => recordedStatusTexts(page)).toEqual(["Wysyłanie…", "Plik wysłany." + OTHER_CONVERSATION]);
  const [photo] = await recordsIn(store, OLEK_SHARD);
  expect(photo).toMatchObject({ from: ME, to: OLEK, group: null, type: "photo", fileName: "las.jpg" });
  expect(await recordsIn(store, EWA_SHARD)).toEqual([]);
  await expect(page.locator("#chatTargetLabel")).toHaveText(`Czat z: Ewa [${EWA}]`);
  await expect(page.locator("#chatMessages .msg")).toHaveCount(0);
});

// The latest account document, changed by another page, refuses the send; the person opens
// Ewa while the send's own read of it is under way.
const CHANGED_RULES = [
  {
    name: "Olek blocks me",
    open: "Olek",
    change: (doc) => { doc[OLEK].blockedUsers = [ME]; },
    refusal: "Nie możesz wysłać – między wami jest blokada (Ty lub on).",
  },
  {
    name: "I am removed from the group",
    open: "Paczka",
    change: (doc) => { doc._groups[GROUP].members = [OLEK]; doc[ME].groups = []; },
    refusal: "Nie jesteś członkiem tej grupy.",
  },
];

for (const rule of CHANGED_RULES) {
  test(`a send is checked against its own conversation when another is opened during the check: ${rule.name}`, async ({ store, page, openApp }) => {
    await signedIn(store, openApp);
    await openConversation(page, rule.open);
    const doc = await storedAccounts(store);
    rule.change(doc);
    const accountRead = await holdRequests(page, store.contentsUrl(ACCOUNT_PATH), "GET");
    await store.seed(ACCOUNT_PATH, JSON.stringify(doc, null, 2), "Plotnix – block user");
    await store.reset();
    await page.locator("#chatText").fill("do kogo?");
    await page.getByRole("button", { name: "Wyślij tekst" }).click();
    await accountRead.arrived;
    await openConversation(page, "Ewa");
    accountRead.release();
    await expectStatus(page, "chatStatus", rule.refusal + OTHER_CONVERSATION, false);
    expect((await store.requests()).filter((r) => r.method === "PUT")).toEqual([]);
    await expect(page.locator("#chatText")).toHaveValue("do kogo?");
  });
}

test("one press, one send: a second press while a photo, a text or a GIF is on its way does nothing", async ({ store, page, openApp }) => {
  await signedIn(store, openApp);
  await openConversation(page, "Olek");
  const FILE_BUTTONS = ["Zdjęcie", "Plik", "Nagranie głosowe"];

  // A photo: the file buttons wait for its upload, and the send step called again does nothing.
  const upload = await holdRequests(page, /\/contents\/uploads\//, "PUT");
  await chooseChatFile(page, "Zdjęcie", PHOTO);
  await upload.arrived;
  for (const name of FILE_BUTTONS) await expect(page.getByRole("button", { name, exact: true })).toBeDisabled();
  expect(await inModules(page, (m) => m.sendFileMessage("photo", new File(["jpeg"], "las.jpg")))).toBeUndefined();
  upload.release();
  await expect(page.locator("#chatMessages .msg")).toHaveCount(1);
  for (const name of FILE_BUTTONS) await expect(page.getByRole("button", { name, exact: true })).toBeEnabled();

  // A text, pressed twice at once and then with Enter during its write.
  const write = await holdRequests(page, store.contentsUrl(OLEK_SHARD), "PUT");
  await page.locator("#chatText").fill("raz");
  await page.getByRole("button", { name: "Wyślij tekst" }).dblclick();
  await write.arrived;
  await expect(page.getByRole("button", { name: "Wyślij tekst" })).toBeDisabled();
  await page.locator("#chatText").press("Enter");
  write.release();
  await expect(page.locator("#chatMessages .msg")).toHaveCount(2);

  // A GIF add: "Wyślij GIF" waits for its upload; a click on it and its handler do nothing.
  await page.getByRole("button", { name: "GIF", exact: true }).click();
  const gifUpload = await holdRequests(page, /\/contents\/gifs\/FILE-/, "PUT");
  const adding = addGif(page, { bytes: TINY_GIF, title: "Kot" });
  await gifUpload.arrived;
  await expect(page.getByRole("button", { name: "Wyślij GIF", exact: true })).toBeDisabled();
  expect(await inModules(page, (m) => { document.getElementById("gifUploadBtn").click(); return m.uploadGif(); })).toBeUndefined();
  gifUpload.release();
  await adding;
  await expectStatus(page, "gifUploadStatus", "GIF dodany.", true);

  expect((await recordsIn(store, OLEK_SHARD)).map((m) => m.type)).toEqual(["photo", "text"]);
  expect(await store.storedPaths("uploads")).toHaveLength(1);
  expect((await storedCatalogue(store)).map((gif) => gif.title)).toEqual(["Kot"]);
  expect((await store.storedPaths("gifs")).filter((path) => path.includes("FILE-"))).toHaveLength(1);
});

test("one press, one account action: a double click on \"Stwórz grupę\" makes one group", async ({ store, page, openApp }) => {
  await signedIn(store, openApp);
  await page.getByRole("button", { name: "Grupy" }).click();
  const write = await holdRequests(page, store.contentsUrl(ACCOUNT_PATH), "PUT");
  await page.locator("#groupName").fill("Nowa");
  await page.getByRole("button", { name: "Stwórz grupę" }).dblclick();
  await write.arrived;
  await expect(page.getByRole("button", { name: "Stwórz grupę" })).toBeDisabled();
  await expect(page.locator("#groupsStatus")).toHaveText("Wysyłanie…");
  write.release();
  await expectStatus(page, "groupsStatus", "Grupa utworzona.", true);
  await expect(page.getByRole("button", { name: "Stwórz grupę" })).toBeEnabled();
  expect(Object.values((await storedAccounts(store))._groups).map((group) => group.name).sort()).toEqual(["Nowa", "Paczka"]);
});

test("after a send only the sent text leaves the field: what was typed during it stays", async ({ store, page, openApp }) => {
  await signedIn(store, openApp);
  await openConversation(page, "Olek");
  // [typed at the press, the field when the write is answered, the field afterwards]
  const CASES = [
    ["pierwsza", "pierwsza", ""],
    ["druga ", "druga i dalej", "i dalej"],
    ["trzecia", "coś innego", "coś innego"],
  ];
  for (const [index, [typed, during, after]] of CASES.entries()) {
    const write = await holdRequests(page, store.contentsUrl(OLEK_SHARD), "PUT");
    await page.locator("#chatText").fill(typed);
    await page.getByRole("button", { name: "Wyślij tekst" }).click();
    await write.arrived;
    await expect(page.locator("#chatStatus")).toHaveText("Wysyłanie…");
    await page.locator("#chatText").fill(during);
    write.release();
    await expect(page.locator("#chatMessages .msg")).toHaveCount(index + 1);
    await expect(page.locator("#chatText"), typed).toHaveValue(after);
    await page.unroute(store.contentsUrl(OLEK_SHARD));
  }
  expect((await recordsIn(store, OLEK_SHARD)).map((m) => m.text)).toEqual(["pierwsza", "druga", "trzecia"]);
});


test("a send's failure stays until the person acts again; a read's failure goes once reads work", async ({ store, page, openApp }) => {
  await seedShard(store, OLEK_SHARD, []);
  await page.clock.install();
  await signedIn(store, openApp);
  await pauseTimers(page);
  await openConversation(page, "Olek");
  const olekWrites = (text) => seedShard(store, OLEK_SHARD, [messageRecord({ id: "MSG-" + text, from: OLEK, to: ME, text, time: new Date().toISOString() })]);
  const everything = /\/repos\//;
  const shardReads = store.contentsUrl(OLEK_SHARD);
  const cutOff = (url) => page.route(url, (route) => (route.request().method() === "GET" || url === everything ? route.abort("internetdisconnected") : route.fallback()));

  // No connection: the send says so in Polish. The conversation's reads that fail behind it
  // (Olek wrote meanwhile) never replace it, nor do those that succeed once it is back.
  await cutOff(everything);
  await page.locator("#chatText").fill("bez sieci");
  await page.getByRole("button", { name: "Wyślij tekst" }).click();
  const sendFailure = `Błąd: ${NO_CONNECTION}`;
  await expectStatus(page, "chatStatus", sendFailure, false);
  await page.unroute(everything);
  await cutOff(shardReads);
  await olekWrites("pierwsza");
  await runSeconds(page, 3);
  await expectStatus(page, "chatStatus", sendFailure, false);
  await page.unroute(shardReads);
  await runSeconds(page, 2);
  await expect(page.locator("#chatMessages .bubble")).toHaveText([/^pierwsza/]);
  await expectStatus(page, "chatStatus", sendFailure, false);
  await expect(page.locator("#chatText")).toHaveValue("bez sieci");

  // Choosing the conversation again is acting: the failure goes. A read's failure shows, and
  // goes by itself once a read succeeds.
  await openConversation(page, "Olek");
  await expect(page.locator("#chatStatus")).toHaveText("");
  await cutOff(shardReads);
  await olekWrites("druga");
  await runSeconds(page, 2);
  await expectStatus(page, "chatStatus", `Błąd ładowania historii czatu: ${NO_CONNECTION}`, false);
  await page.unroute(shardReads);
  await runSeconds(page, 2);
  await expect(page.locator("#chatMessages .bubble")).toHaveText([/^druga/]);
  await expect(page.locator("#chatStatus")).toHaveText("");
});
