// The GIF library for page tests: GIF records and catalogues as stored, a tiny real GIF image,
// and the GIF panel driven as a user drives it.
const { expect } = require("@playwright/test");

const CATALOGUE_PATH = "gifs/gifs.json";
// A 1×1 GIF image.
const TINY_GIF = Buffer.from("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7", "base64");
const GIF_RECORD_MEMBERS = ["id", "title", "category", "owner", "ownerNick", "url", "path", "createdAt"];

// A GIF record with its members in the stored order; members set to undefined are left out.
function gifRecord(members) {
  const record = {};
  for (const name of GIF_RECORD_MEMBERS) {
    if (members[name] !== undefined) record[name] = members[name];
  }
  return record;
}

async function seedCatalogue(store, records) {
  return store.seed(CATALOGUE_PATH, JSON.stringify(records, null, 2), "Plotnix – new GIF");
}

async function storedCatalogue(store) {
  const text = await store.readText(CATALOGUE_PATH);
  return text === null ? null : JSON.parse(text);
}

// Stores the tiny image at `path` and returns its raw address, as an upload would.
async function seedGifImage(store, path) {
  await store.seed(path, TINY_GIF);
  return `${store.apiRoot}/raw/${store.owner}/${store.name}/main/${path}`;
}

// Chooses a file in the upload row (showing the row first), types the title and category and
// presses "Wyślij GIF"; returns once the add has answered. The file is `name` holding `bytes`,
// or the file on disk at `filePath` (large files travel to the browser faster that way).
async function addGif(page, { name = "kot.gif", bytes = TINY_GIF, filePath, title = "", category = "" } = {}) {
  if (!(await page.locator("#gifUploadRow").isVisible())) {
    await page.getByRole("button", { name: "+ Dodaj GIF" }).click();
  }
  await page.locator("#gifFileInput").setInputFiles(filePath || { name, mimeType: "image/gif", buffer: bytes });
  await page.locator("#gifTitleInput").fill(title);
  await page.locator("#gifCategoryInput").fill(category);
  await page.getByRole("button", { name: "Wyślij GIF", exact: true }).click();
  await expect(page.locator("#gifUploadStatus")).not.toHaveText(/^$|^Wysyłanie GIF-a\.\.\.$/, { timeout: 15_000 });
}

// Each listed GIF as its text, and the address of its thumbnail (null without one).
function listedGifs(page) {
  return page.locator("#gifList .list-item").evaluateAll((items) => items.map((item) => {
    const image = item.querySelector("img");
    return { text: item.textContent, image: image ? image.getAttribute("src") : null };
  }));
}

module.exports = {
  CATALOGUE_PATH,
  TINY_GIF,
  GIF_RECORD_MEMBERS,
  gifRecord,
  seedCatalogue,
  storedCatalogue,
  seedGifImage,
  addGif,
  listedGifs,
};
