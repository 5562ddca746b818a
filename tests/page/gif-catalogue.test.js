// The GIF catalogue's read and write: what each stored form gives, when it reads again, that an
// unreadable catalogue is never replaced, and reads overlapping adds.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { inPage, inModules, waitInModules } = require("./lib/in-page");
const { seedAccounts, openSignedIn, signIn } = require("./lib/accounts");
const { openConversation } = require("./lib/chat");
const { addGif, storedCatalogue } = require("./lib/gifs");

const CATALOGUE = "gifs/gifs.json";
const DAMAGED = "Plik GIF-ów w repozytorium jest uszkodzony – zapis wstrzymany, aby nie nadpisać danych.";

test("the catalogue read takes lists; anything else is never held and marks the catalogue unreadable", async ({ store, openApp }) => {
  const page = await openApp();
  await waitInModules(page, (m) => m.gifsLoaded);
  const state = () => inModules(page, (m) => ({ gifsMeta: m.gifsMeta, sha: m.gifsMetaSha, unreadable: m.gifsMetaUnreadable }));
  expect(await state()).toEqual({ gifsMeta: [], sha: null, unreadable: false }); // absent

  // [stored, the list it reads as; null: not readable, the list and sha held before stay]
  const CASES = [
    ['[{"id": "GIF-1-2", "title": "kot 🙂"}]', [{ id: "GIF-1-2", title: "kot 🙂" }]],
    ['{"id": "GIF-1-2"}', null],
    ['[{"id": "GIF-1-2"},]', null],
    [Buffer.from('[{"id": "GIF-1-2", "title": "\xb1"}]', "latin1"), null], // not UTF-8
    ["", []],
    [" \n\t\r\n", []],
  ];
  let held = { gifsMeta: [], sha: null };
  for (const [stored, list] of CASES) {
    const sha = await store.seed("gifs/gifs.json", stored);
    await inPage(page, (m) => m.loadGifsMeta(true));
    if (list !== null) held = { gifsMeta: list, sha };
    expect(await state(), String(stored)).toEqual({ ...held, unreadable: list === null });
  }

  // Without force the catalogue read once is not read again.
  const before = (await store.requests()).length;
  await inPage(page, (m) => m.loadGifsMeta());
  expect((await store.requests()).length).toBe(before);
});

test("two catalogue reads before the first answer share it, and a save after it keeps every record", async ({ store, openApp }) => {
  await store.seed(CATALOGUE, '[{"id": "GIF-1-1"}]');
  const page = await openApp();
  await waitInModules(page, (m) => m.gifsLoaded);
  await store.reset();
  // The first read answers late, and the save after it waits in the store long enough for
  // another read's answer to arrive meanwhile.
  await store.inject({ method: "GET", path: store.contentsPath(CATALOGUE), delayMs: 1500 });
  await store.inject({ method: "PUT", path: store.contentsPath(CATALOGUE), delayMs: 2000 });

  const outcome = await inPage(page, async (m) => {
    // What adding a GIF does after its read: append, then save the whole list.
    const addGif = async (id) => {
      await m.writeGifsMeta(m.gifsMeta.concat([{ id }]), "Plotnix – new GIF");
    };
    const reads = [m.loadGifsMeta(true), m.loadGifsMeta(true)];
    await reads[0];
    await addGif("GIF-2-2");
    await reads[1];
    const afterBoth = m.gifsMeta.map((gif) => gif.id);
    // The sha in memory is the stored one: the next save is accepted and loses nothing.
    await addGif("GIF-3-3");
    return afterBoth;
  });
  expect(outcome).toEqual({ value: ["GIF-1-1", "GIF-2-2"] });
  expect(JSON.parse(await store.readText(CATALOGUE)).map((gif) => gif.id)).toEqual(["GIF-1-1", "GIF-2-2", "GIF-3-3"]);
  // The two reads shared one request, a 304: the page already held the stored catalogue.
  const reads = (await store.requests()).filter((r) => r.method === "GET" && r.path === store.contentsPath(CATALOGUE));
  expect(reads.map((r) => r.status)).toEqual([304]);
});

// Ala, signed in, with the GIF panel of her conversation with Ola open and its upload row shown.
async function signedInWithPanel(store, openApp) {
  await seedAccounts(store, TEST_SECRET_KEY, {
    users: [{ id: "PLX-100001", nick: "Ala", password: "x", friends: ["PLX-100002"] }, { id: "PLX-100002", nick: "Ola", password: "x", friends: ["PLX-100001"] }],
  });
  const page = await openSignedIn(openApp, "PLX-100001", "x");
  await openConversation(page, "Ola");
  await page.getByRole("button", { name: "GIF", exact: true }).click();
  return page;
}

test("an unreadable catalogue refuses adds before anything is uploaded and stays as stored", async ({ store, openApp }) => {
  const page = await signedInWithPanel(store, openApp);
  for (const stored of ['{"gifs": [{"id": "GIF-1-1"}]}', '[{"id": "GIF-1-1"},]']) {
    await store.seed(CATALOGUE, stored);
    await inPage(page, (m) => m.loadGifsMeta(true));
    await store.reset();
    await addGif(page, { name: "kot.gif" });
    await expect(page.locator("#gifUploadStatus")).toHaveText(`Błąd wysyłania GIF-a: ${DAMAGED}`);
    expect(await inPage(page, (m) => m.writeGifsMeta(m.gifsMeta, "Plotnix – new GIF"))).toEqual({ error: DAMAGED });
    expect((await store.requests()).filter((request) => request.method === "PUT")).toEqual([]);
    expect(await store.readText(CATALOGUE)).toBe(stored);
  }
  // Once the stored catalogue reads as a list again, adds append to it.
  await store.seed(CATALOGUE, '[{"id": "GIF-1-1"}]');
  await inPage(page, (m) => m.loadGifsMeta(true));
  await addGif(page, { name: "kot.gif" });
  await expect(page.locator("#gifUploadStatus")).toHaveText("GIF dodany.");
  expect((await storedCatalogue(store)).map((gif) => gif.title)).toEqual([undefined, "kot.gif"]);
});

test("reads of the catalogue overlapping an add keep the added GIF and the stored sha", async ({ store, openApp }) => {
  test.setTimeout(60_000); // two page loads and three adds, two of them behind delayed reads
  await store.seed(CATALOGUE, '[{"id": "GIF-1-1", "title": "stary"}]');
  const page = await signedInWithPanel(store, openApp);
  const titles = () => inModules(page, (m) => m.gifsMeta.map((gif) => gif.title));

  // A forced read answered after the add's write started is not installed.
  await store.inject({ method: "GET", path: store.contentsPath(CATALOGUE), delayMs: 4000 });
  await inModules(page, (m) => { window.forcedRead = m.loadGifsMeta(true); });
  await addGif(page, { title: "pierwszy" });
  await expect(page.locator("#gifUploadStatus")).toHaveText("GIF dodany.");
  await page.evaluate(() => window.forcedRead);
  expect(await titles()).toEqual(["stary", "pierwszy"]);
  await addGif(page, { title: "drugi" });
  await expect(page.locator("#gifUploadStatus")).toHaveText("GIF dodany.");
  expect((await storedCatalogue(store)).map((gif) => gif.title)).toEqual(["stary", "pierwszy", "drugi"]);

  // An add before the start-up read has answered waits for that one read.
  await store.reset();
  await store.inject({ method: "GET", path: store.contentsPath(CATALOGUE), delayMs: 3000 });
  await page.reload();
  await signIn(page, "PLX-100001", "x");
  await openConversation(page, "Ola");
  await page.getByRole("button", { name: "GIF", exact: true }).click();
  await addGif(page, { title: "trzeci" });
  await expect(page.locator("#gifUploadStatus")).toHaveText("GIF dodany.");
  expect(await titles()).toEqual(["stary", "pierwszy", "drugi", "trzeci"]);
  expect((await storedCatalogue(store)).map((gif) => gif.title)).toEqual(["stary", "pierwszy", "drugi", "trzeci"]);
  // Each add reads the latest catalogue before its write; only the first read carried content.
  const reads = (await store.requests()).filter((r) => r.method === "GET" && r.path === store.contentsPath(CATALOGUE));
  expect(reads.filter((r) => !r.notModified)).toHaveLength(1);
});
