// The contents client and the JSON file sequences against the real local store.
const { test, expect } = require("./harness");
const { inPage, inModules, waitInModules } = require("./lib/in-page");


test.describe("JSON files", () => {
  test("the writer stores exactly the two-space format and chains shas", async ({ store, openApp }) => {
    const page = await openApp();
    const doc = {
      empties: [[], {}],
      "żółw": "zażółć 🙂",
      escapes: "q\" b\\ n\n t\t c\u0001 d\u007f /",
      nested: { list: [1, -2.5, { flag: true, none: null }], blank: "" },
    };
    const first = await inPage(page, (m, d) => m.writeJsonFile("data/doc.json", d, "Plotnix – first", null,
      (status) => "write " + status), doc);
    expect(first.error).toBeUndefined();
    expect((await store.readBytes("data/doc.json")).toString("utf8")).toBe([
      "{",
      '  "empties": [',
      "    [],",
      "    {}",
      "  ],",
      '  "żółw": "zażółć 🙂",',
      '  "escapes": "q\\" b\\\\ n\\n t\\t c\\u0001 d\u007f /",',
      '  "nested": {',
      '    "list": [',
      "      1,",
      "      -2.5,",
      "      {",
      '        "flag": true,',
      '        "none": null',
      "      }",
      "    ],",
      '    "blank": ""',
      "  }",
      "}",
    ].join("\n"));

    // The returned sha is the stored version's: a write carrying it replaces the file.
    const second = await inPage(page, (m, sha) => m.writeJsonFile("data/doc.json", [], "Plotnix – second", sha,
      (status) => "write " + status), first.value);
    expect(second.error).toBeUndefined();
    expect(await store.readText("data/doc.json")).toBe("[]");
    expect((await store.commitMessages()).slice(0, 2)).toEqual(["Plotnix – second", "Plotnix – first"]);

    // The old sha no longer names the stored version.
    const stale = await inPage(page, (m, sha) => m.writeJsonFile("data/doc.json", {}, "m", sha,
      (status) => "write " + status), first.value);
    expect(stale.error).toBe("write 409");
  });

  test("reads absent, empty and valid files; a version that is not UTF-8, not JSON or refused is never held", async ({ store, openApp }) => {
    await store.seed("empty.json", "");
    await store.seed("comma.json", '{"a": 1,}');
    await store.seed("latin2.json", Buffer.from([0x22, 0xb1, 0x22])); // not UTF-8
    await store.seed("list.json", "[1]"); // JSON the owner refuses below
    await store.seed("ok.json", '{"ż": [1, "🙂"]}');
    const page = await openApp();
    const results = await inPage(page, async (m, paths) => {
      const out = {};
      for (const path of paths) {
        const got = { sha: "untouched" };
        await m.readJsonFile(path, (s) => "read " + s, () => ({ empty: true }), {
          accepts: (value) => !Array.isArray(value),
          takeSha: (s) => { got.sha = s; },
          takeDocument: (read) => Object.assign(got, read),
          takeUnreadable: () => { got.unreadable = true; },
        });
        out[path] = got;
      }
      return out;
    }, ["missing.json", "empty.json", "comma.json", "latin2.json", "list.json", "ok.json"]);
    const { value } = results;
    expect(value["missing.json"]).toEqual({ value: { empty: true }, intact: true, sha: null });
    expect(value["empty.json"]).toMatchObject({ value: { empty: true }, intact: true });
    expect(value["ok.json"]).toMatchObject({ value: { "ż": [1, "🙂"] }, intact: true });
    for (const path of ["empty.json", "ok.json"]) expect(value[path].sha).toMatch(/^[0-9a-f]{40}$/);
    for (const path of ["comma.json", "latin2.json", "list.json"]) expect(value[path], path).toEqual({ sha: "untouched", unreadable: true });
  });

  test("a read after another client's write sees it at once; an unchanged read is a 304", async ({ store, openApp }) => {
    await store.seed("Chating.json", '[{"id":"MSG-1"}]');
    const page = await openApp();
    const readShard = async () => (await inPage(page, async (m) => {
      let value;
      await m.readJsonFile("Chating.json", (s) => "read " + s, () => [], { takeSha: () => {}, takeDocument: (read) => { value = read.value; } });
      return value;
    })).value;
    expect(await readShard()).toEqual([{ id: "MSG-1" }]);
    await store.seed("Chating.json", '[{"id":"MSG-1"},{"id":"MSG-2"}]');
    expect(await readShard()).toEqual([{ id: "MSG-1" }, { id: "MSG-2" }]);
    expect(await readShard()).toEqual([{ id: "MSG-1" }, { id: "MSG-2" }]);

    const reads = (await store.requests()).filter((r) => r.method === "GET" && r.path === store.contentsPath("Chating.json"));
    // The last two are the page's read after the write (a full answer) and the read after it.
    expect(reads.slice(-2).map((r) => r.notModified)).toEqual([false, true]);
  });

  test("callers share the read in flight; a read overtaken by a write installs nothing", async ({ store, openApp }) => {
    const seededSha = await store.seed("Chating.json", '["stored"]');
    await store.reset();
    const page = await openApp();
    await waitInModules(page, (m) => m.gifsLoaded);
    await store.inject({ method: "GET", path: store.contentsPath("Chating.json"), delayMs: 1000 });
    const outcome = await inPage(page, async (m, sha) => {
      const installed = [];
      const read = (caller) => m.readJsonFile("Chating.json", (s) => "read " + s, () => [], {
        takeSha: (s) => installed.push([caller, "sha", s]),
        takeDocument: (doc) => installed.push([caller, "document", doc.value]),
      });
      const first = read("first");
      const joined = read("joined");
      const writtenSha = await m.writeJsonFile("Chating.json", ["written"], "Plotnix – new chat message", sha, (s) => "write " + s);
      const afterWrite = read("after the write");
      return { results: await Promise.all([first, joined, afterWrite]), installed, writtenSha };
    }, seededSha);
    const { results, installed, writtenSha } = outcome.value;
    expect(results).toEqual([false, false, true]);
    expect(installed).toEqual([["after the write", "sha", writtenSha], ["after the write", "document", ["written"]]]);
    const reads = (await store.requests()).filter((r) => r.method === "GET" && r.path === store.contentsPath("Chating.json"));
    expect(reads).toHaveLength(2);
  });
});

test.describe("error texts", () => {
  test("carry the status of a refused read or write", async ({ store, openApp }) => {
    const page = await openApp();
    await waitInModules(page, (m) => m.gifsLoaded);
    await store.inject({ method: "GET", path: store.contentsPath("kwverify.json"), status: 500 });
    await store.inject({ method: "GET", path: store.contentsPath("gifs/gifs.json"), status: 503 });
    await store.inject({ method: "PUT", path: store.contentsPath("kwverify.json"), status: 500 });
    const outcome = await inPage(page, async (m) => {
      const messages = [];
      for (const step of [() => m.loadData(), () => m.loadGifsMeta(true), () => m.runAccountChange("Plotnix – x", () => null)]) {
        try { await step(); messages.push("ok"); } catch (error) { messages.push(error.message); }
      }
      return { messages, sha: m.accountSha };
    });
    expect(outcome.value).toEqual({
      messages: ["Błąd GitHub (500) przy odczycie.", "Błąd odczytu GIF meta (503)", "Błąd zapisu GitHub (500)."],
      sha: null,
    });
    expect(await store.readText("kwverify.json")).toBeNull();
  });
});

test.describe("large files", () => {
  test.use({ storeArgs: ["--inline-limit", "2048"] });

  test("are read through the blob endpoint, not taken as empty", async ({ store, openApp }) => {
    const users = {};
    for (let i = 100000; i < 100060; i++) users[`PLX-${i}`] = { id: `PLX-${i}`, nick: `Użytkownik ${i} 🙂` };
    const stored = JSON.stringify({ ...users, _meta: { blockedEmails: [], gifReports: [], msgReports: [] }, _groups: {} });
    expect(Buffer.byteLength(stored)).toBeGreaterThan(2048);
    await store.seed("kwverify.json", stored);

    const page = await openApp();
    await waitInModules(page, (m) => m.gifsLoaded);
    const nick = await inModules(page, (m) => m.getUserById("PLX-100042") && m.getUserById("PLX-100042").nick);
    expect(nick).toBe("Użytkownik 100042 🙂");
    const log = await store.requests();
    expect(log.some((r) => r.method === "GET" && r.path.includes("/git/blobs/") && r.status === 200)).toBe(true);

    // The document read whole may be written back.
    const saved = await inPage(page, (m) => m.runAccountChange("Plotnix – login", () => null));
    expect(saved.error).toBeUndefined();
    expect(JSON.parse(await store.readText("kwverify.json"))["PLX-100059"].nick).toBe("Użytkownik 100059 🙂");
  });
});
