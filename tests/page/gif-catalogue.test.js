// The GIF catalogue's read: what each stored form gives, and when it reads again.
const { test, expect } = require("./harness");
const { inPage } = require("./lib/in-page");

test("the catalogue read takes lists, reads anything else as empty and marks it unreadable", async ({ store, openApp }) => {
  const page = await openApp();
  await page.waitForFunction(() => gifsLoaded);
  const state = () => page.evaluate(() => ({ gifsMeta, sha: gifsMetaSha, unreadable: gifsMetaUnreadable }));
  expect(await state()).toEqual({ gifsMeta: [], sha: null, unreadable: false }); // absent

  const CASES = [
    ['[{"id": "GIF-1-2", "title": "kot 🙂"}]', [{ id: "GIF-1-2", title: "kot 🙂" }], false],
    ['{"id": "GIF-1-2"}', [], true],
    ['[{"id": "GIF-1-2"},]', [], true],
    ["", [], false],
  ];
  for (const [stored, list, unreadable] of CASES) {
    const sha = await store.seed("gifs/gifs.json", stored);
    await inPage(page, () => loadGifsMeta(true));
    expect(await state()).toEqual({ gifsMeta: list, sha, unreadable });
  }

  // Without force the catalogue read once is not read again.
  const before = (await store.requests()).length;
  await inPage(page, () => loadGifsMeta());
  expect((await store.requests()).length).toBe(before);
});
