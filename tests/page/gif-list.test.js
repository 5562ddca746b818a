// The GIF panel's list and the upload row: what the list shows for each catalogue, scope and
// search, adding GIFs, and the refusals of an add.
const fs = require("fs");
const os = require("os");
const path = require("path");
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { seedAccounts, openLoaded, openSignedIn, signIn } = require("./lib/accounts");
const { openConversation } = require("./lib/chat");
const { inPage } = require("./lib/in-page");
const {
  CATALOGUE_PATH, TINY_GIF, GIF_RECORD_MEMBERS, gifRecord, seedCatalogue, storedCatalogue, addGif, listedGifs,
} = require("./lib/gifs");

const ME = "PLX-100001";
const OLA = "PLX-100002";
const ACCOUNTS = {
  users: [
    { id: ME, nick: "Ala", password: "x", friends: [OLA] },
    { id: OLA, nick: "Ola", password: "x", friends: [ME] },
  ],
};
const EMPTY_TEXT = "(brak GIF-ów w tej kategorii / filtrze)";

// Signs in as Ala and opens the GIF panel in her conversation with Ola.
async function openPanel(store, openApp) {
  await seedAccounts(store, TEST_SECRET_KEY, ACCOUNTS);
  return pressGif(await openSignedIn(openApp, ME, "x"));
}

async function pressGif(page) {
  await openConversation(page, "Ola");
  await page.getByRole("button", { name: "GIF", exact: true }).click();
  await expect(page.locator("#gifPanel")).toBeVisible();
  return page;
}

async function expectUploadStatus(page, text, ok) {
  await expect(page.locator("#gifUploadStatus")).toHaveText(text);
  await expect(page.locator("#gifUploadStatus")).toHaveClass(ok ? /\bok\b/ : /\berror\b/);
}

test("a missing catalogue lists nothing, and the first add creates it with the file's name as title", async ({ store, openApp }) => {
  const page = await openPanel(store, openApp);
  await expect(page.locator("#gifCountLabel")).toHaveText("(0 znalezionych)");
  await expect(page.locator("#gifList")).toHaveText(EMPTY_TEXT);

  // The toggle shows and hides the row, and clears its status line either way.
  await page.getByRole("button", { name: "+ Dodaj GIF" }).click();
  await page.getByRole("button", { name: "Wyślij GIF", exact: true }).click();
  await expectUploadStatus(page, "Wybierz plik GIF.", false);
  await page.getByRole("button", { name: "+ Dodaj GIF" }).click();
  await expect(page.locator("#gifUploadRow")).toBeHidden();
  await expect(page.locator("#gifUploadStatus")).toHaveText("");

  await addGif(page, { name: "Kot w butach.gif", title: "   ", category: "  " });
  await expectUploadStatus(page, "GIF dodany.", true);
  const [record] = await storedCatalogue(store);
  expect(Object.keys(record)).toEqual(GIF_RECORD_MEMBERS);
  expect(record).toEqual({
    id: expect.stringMatching(/^GIF-\d{13}-\d{1,4}$/),
    title: "Kot w butach.gif",
    category: "",
    owner: ME,
    ownerNick: "Ala",
    url: `${store.apiRoot}/raw/${store.owner}/${store.name}/main/${record.path}`,
    path: expect.stringMatching(/^gifs\/FILE-\d{13}-\d{1,4}__Kot_w_butach\.gif$/),
    createdAt: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/),
  });
  expect(record.id.split("-")[1]).toBe(String(Date.parse(record.createdAt))); // one time of adding
  expect(await store.readText(CATALOGUE_PATH)).toBe(JSON.stringify([record], null, 2));
  expect(await store.readBytes(record.path)).toEqual(TINY_GIF);
  expect((await store.commitMessages()).slice(0, 2)).toEqual(["Plotnix – new GIF", "Plotnix – upload gif Kot_w_butach.gif"]);

  // The inputs are emptied and the list drawn again, with the thumbnail loaded from its address.
  for (const id of ["gifFileInput", "gifTitleInput", "gifCategoryInput"]) await expect(page.locator(`#${id}`)).toHaveValue("");
  await expect(page.locator("#gifCountLabel")).toHaveText("(1 znalezionych)");
  expect(await listedGifs(page)).toEqual([{ text: `Kot w butach.gif [${record.id}]kategoria: brak • autor: Ala`, image: record.url }]);
  await expect.poll(() => page.locator("#gifList img").evaluate((image) => image.complete && image.naturalWidth)).toBe(1);
});

test("an add after another client's add is stored after the other's", async ({ store, openApp }) => {
  const first = gifRecord({ id: "GIF-1-1", title: "pierwszy", owner: OLA, ownerNick: "Ola", url: "https://example.com/1.gif" });
  const theirs = gifRecord({ id: "GIF-2-2", title: "od Oli", owner: OLA, ownerNick: "Ola", url: "https://example.com/2.gif" });
  await seedCatalogue(store, [first]);
  const page = await openPanel(store, openApp);
  await seedCatalogue(store, [first, theirs]); // another client's add after this page read the catalogue

  await addGif(page, { title: "mój 1" });
  await expectUploadStatus(page, "GIF dodany.", true);

  await addGif(page, { title: "mój 2" });
  await expectUploadStatus(page, "GIF dodany.", true);
  expect((await storedCatalogue(store)).map((g) => g.title)).toEqual(["pierwszy", "od Oli", "mój 1", "mój 2"]);
  await expect(page.locator("#gifCountLabel")).toHaveText("(4 znalezionych)");
});

test("an add asks for a file before it asks for a signed-in user", async ({ store, openApp }) => {
  await seedAccounts(store, TEST_SECRET_KEY, ACCOUNTS);
  const page = await openLoaded(openApp);
  const commits = (await store.commitMessages()).length;
  await inPage(page, (m) => m.uploadGif());
  await expectUploadStatus(page, "Wybierz plik GIF.", false);
  await page.locator("#gifFileInput").setInputFiles({ name: "kot.gif", mimeType: "image/gif", buffer: TINY_GIF });
  await inPage(page, (m) => m.uploadGif());
  await expectUploadStatus(page, "Musisz być zalogowany.", false);
  expect((await store.commitMessages()).length).toBe(commits);
});

test("scope and search combine, search title, category and nick only, and keep the order of adding", async ({ store, openApp }) => {
  const gif = (n, owner, ownerNick, title, category) => gifRecord({
    id: `GIF-170000000000${n}-${n}`, title, category, owner, ownerNick,
    url: `https://example.org/${n}.gif`, path: `gifs/${n}.gif`, createdAt: "2024-01-02T03:04:05.678Z",
  });
  await seedCatalogue(store, [
    gif(1, OLA, "Ola", "Tańczący KOT", "zwierzęta"),
    null, // not a record: never listed
    gif(2, ME, "Ala", "Urodziny", "Świętowanie"),
    gif(3, OLA, "Ola", "Pies", "zwierzęta"),
    gif(4, ME, "Ala", "Kotlet", ""),
    gif(5, ME, "", "Burza", "pogoda"),
    gif(6, OLA, "Kotka", "Deszcz", "pogoda"),
  ]);
  const page = await openPanel(store, openApp);
  const titles = async () => (await listedGifs(page)).map((item) => item.text.split(" [")[0]);
  // [scope, search, titles listed]
  const CASES = [
    ["Globalne", "", ["Tańczący KOT", "Urodziny", "Pies", "Kotlet", "Burza", "Deszcz"]],
    ["Globalne", "  kOt ", ["Tańczący KOT", "Kotlet", "Deszcz"]], // title, and Kotka's nick
    ["Globalne", "ŚWIĘT", ["Urodziny"]], // category, Polish letters upper-cased
    ["Globalne", "ala", ["Urodziny", "Kotlet"]], // the nick; not the owner's ID of Burza
    ["Globalne", "GIF-1700000000003", []], // IDs are not searched
    ["Globalne", "plx-", []],
    ["Moje", "", ["Urodziny", "Kotlet", "Burza"]],
    ["Moje", "kot", ["Kotlet"]],
    ["Moje", "pogoda", ["Burza"]],
    ["Moje", "pies", []],
  ];
  for (const [scope, search, expected] of CASES) {
    await page.getByLabel(scope).check();
    await page.locator("#gifSearch").fill(search);
    await expect.poll(titles, `${scope} / "${search}"`).toEqual(expected);
    await expect(page.locator("#gifCountLabel")).toHaveText(`(${expected.length} znalezionych)`);
    if (expected.length === 0) await expect(page.locator("#gifList")).toHaveText(EMPTY_TEXT);
  }
});

test("record values stay text, defaults fill missing ones, and only the file host's addresses become thumbnails", async ({ store, openApp }) => {
  const MARKUP = '<img src="x" onerror="window.injected = true">';
  await seedCatalogue(store, [
    gifRecord({ id: "GIF-1-1", title: MARKUP, category: "<b>kategoria</b>", owner: OLA, ownerNick: "<script>window.injected = true</script>", url: "javascript:window.injected = true" }),
    gifRecord({ id: "GIF-2-2", owner: OLA, url: "data:image/gif;base64,R0lGODlhAQABAAAAACw=" }),
    gifRecord({ id: "GIF-3-3", title: "", category: "", owner: OLA, ownerNick: "", url: "nie adres" }),
    gifRecord({ id: "GIF-4-4", title: "Kot", owner: OLA, ownerNick: "Ola", url: "https://example.org/kot.gif" }),
  ]);
  const page = await openPanel(store, openApp);
  expect(await listedGifs(page)).toEqual([
    { text: `${MARKUP} [GIF-1-1]kategoria: <b>kategoria</b> • autor: <script>window.injected = true</script>`, image: null },
    { text: `(bez nazwy) [GIF-2-2]kategoria: brak • autor: ${OLA}`, image: null },
    { text: `(bez nazwy) [GIF-3-3]kategoria: brak • autor: ${OLA}`, image: null },
    { text: "Kot [GIF-4-4]kategoria: brak • autor: Ola", image: null },
  ]);
  await page.locator("#gifList .list-item").first().click();
  const preview = page.locator("#gifInfo");
  await expect(preview).toHaveText(`${MARKUP}Kategoria: <b>kategoria</b>Autor: <script>window.injected = true</script>Wyślij Zgłoś GIF`);
  expect(await preview.locator("img, script").count()).toBe(0);
  expect(await preview.locator("a[target]").count()).toBe(0);
  // Another host's address is a link in the preview, never loaded.
  await page.locator("#gifList .list-item").nth(3).click();
  expect(await preview.locator("img").count()).toBe(0);
  expect(await preview.locator(".gif-preview-thumb a").evaluate((a) => [a.getAttribute("href"), a.target, a.rel]))
    .toEqual(["https://example.org/kot.gif", "_blank", "noopener noreferrer"]);
  expect(await page.locator("#gifList b").allTextContents()).toEqual([MARKUP, "(bez nazwy)", "(bez nazwy)", "Kot"]);
  expect(await page.evaluate(() => window.injected)).toBeUndefined();
});

test("a failed catalogue read shows in the list, and the next drawing reads again", async ({ store, openApp, alerts }) => {
  await seedCatalogue(store, [gifRecord({ id: "GIF-1-1", title: "Kot", owner: OLA, ownerNick: "Ola" })]);
  await seedAccounts(store, TEST_SECRET_KEY, ACCOUNTS);
  await store.inject({ method: "GET", path: store.contentsPath(CATALOGUE_PATH), status: 500, count: 2 });
  const page = await openApp();
  await expect.poll(() => alerts).toEqual(["Błąd ładowania danych z GitHub: Błąd odczytu GIF meta (500)"]);
  await signIn(page, ME, "x");
  await pressGif(page);
  await expect(page.locator("#gifCountLabel")).toHaveText("(błąd)");
  await expect(page.locator("#gifList")).toHaveText("Błąd ładowania GIF-ów.");
  await page.locator("#gifSearch").fill("k");
  await expect(page.locator("#gifCountLabel")).toHaveText("(1 znalezionych)");
  expect((await listedGifs(page)).map((item) => item.text)).toEqual(["Kot [GIF-1-1]kategoria: brak • autor: Ola"]);
});

test("a GIF over the attachment size limit is refused before anything is sent", async ({ store, openApp }) => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "plotnix-gif-"));
  const filePath = path.join(folder, "duzy.gif");
  fs.writeFileSync(filePath, "");
  fs.truncateSync(filePath, 25 * 1024 * 1024 + 1);
  const page = await openPanel(store, openApp);
  await store.reset();
  await addGif(page, { filePath }).finally(() => fs.rmSync(folder, { recursive: true, force: true }));
  await expectUploadStatus(page, "Błąd wysyłania GIF-a: Plik jest za duży – największy dozwolony rozmiar to 25 MB.", false);
  expect((await store.requests()).filter((request) => request.method === "PUT")).toEqual([]);
  expect(await store.readText(CATALOGUE_PATH)).toBeNull();
});
