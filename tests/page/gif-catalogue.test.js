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
    [" \n\t\r\n", [], false],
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

test("two catalogue reads before the first answer share it, and a save after it keeps every record", async ({ store, openApp }) => {
  const CATALOGUE = "gifs/gifs.json";
  await store.seed(CATALOGUE, '[{"id": "GIF-1-1"}]');
  const page = await openApp();
  await page.waitForFunction(() => gifsLoaded);
  await store.reset();
  // The first read answers late, and the save after it waits in the store long enough for
  // another read's answer to arrive meanwhile.
  await store.inject({ method: "GET", path: store.contentsPath(CATALOGUE), delayMs: 1500 });
  await store.inject({ method: "PUT", path: store.contentsPath(CATALOGUE), delayMs: 2000 });

  const outcome = await inPage(page, async () => {
    // What adding a GIF does after its read: append, then save the whole list.
    const addGif = async (id) => {
      gifsMeta.push({ id });
      gifsMetaSha = await writeJsonFile(GITHUB_GIF_META, gifsMeta, "Plotnix – new GIF", gifsMetaSha, (s) => "write " + s);
    };
    const reads = [loadGifsMeta(true), loadGifsMeta(true)];
    await reads[0];
    await addGif("GIF-2-2");
    await reads[1];
    const afterBoth = gifsMeta.map((gif) => gif.id);
    // The sha in memory is the stored one: the next save is accepted and loses nothing.
    await addGif("GIF-3-3");
    return afterBoth;
  });
  expect(outcome).toEqual({ value: ["GIF-1-1", "GIF-2-2"] });
  expect(JSON.parse(await store.readText(CATALOGUE)).map((gif) => gif.id)).toEqual(["GIF-1-1", "GIF-2-2", "GIF-3-3"]);
  const reads = (await store.requests()).filter((r) => r.method === "GET" && r.path === store.contentsPath(CATALOGUE));
  expect(reads).toHaveLength(1);
});
