// The account document: start-up read, repairs, the refused save of an unreadable
// document, look-ups by e-mail over encrypted and plain records, and the user defaults.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { inPage, inModules, waitInModules } = require("./lib/in-page");
const { opensslEncrypt } = require("./lib/openssl");

const EMPTY_DOC = { _meta: { blockedEmails: [], gifReports: [], msgReports: [] }, _groups: {} };
const DAMAGED = "Plik danych w repozytorium jest uszkodzony – zapis wstrzymany, aby nie nadpisać danych.";

// Opens the page and waits until start-up has read the document and the GIF catalogue.
async function openLoaded(openApp) {
  const page = await openApp();
  await waitInModules(page, (m) => m.gifsLoaded);
  return page;
}

test("an absent document starts empty and the first save creates it in order", async ({ store, openApp, alerts }) => {
  const page = await openLoaded(openApp);
  expect(await inModules(page, (m) => [m.accountDoc, m.accountSha])).toEqual([EMPTY_DOC, null]);

  const saved = await inPage(page, async (m) => {
    await m.runAccountChange("Plotnix – new account", (doc) => {
      doc["PLX-123456"] = { id: "PLX-123456", nick: "Ala" };
      return null;
    });
    return m.accountSha;
  });
  expect(saved.value).toMatch(/^[0-9a-f]{40}$/);
  expect(Object.keys(JSON.parse(await store.readText("kwverify.json")))).toEqual(["_meta", "_groups", "PLX-123456"]);
  expect((await store.commitMessages())[0]).toBe("Plotnix – new account");
  expect(alerts).toEqual([]);
});

test.describe("a stored document that is not a readable object", () => {
  const CASES = [
    ["a trailing comma", '{"PLX-100001": {"id": "PLX-100001"},}'],
    ["a byte-order mark", '\uFEFF{"PLX-100001": {"id": "PLX-100001"}}'],
    ["a top-level array", '[{"id": "PLX-100001"}]'],
    ["a top-level null", "null"],
  ];
  for (const [name, stored] of CASES) {
    test(`with ${name} starts empty, and saving is refused`, async ({ store, openApp, alerts }) => {
      await store.seed("kwverify.json", stored, "seed");
      const page = await openLoaded(openApp);
      expect(await inModules(page, (m) => m.accountDoc)).toEqual(EMPTY_DOC);
      expect(alerts).toEqual([]);

      const attempts = await inPage(page, async (m) => {
        const messages = [];
        for (let i = 0; i < 2; i++) {
          try { await m.runAccountChange("Plotnix – new account", () => null); messages.push("saved"); } catch (error) { messages.push(error.message); }
        }
        return messages;
      });
      expect(attempts.value).toEqual([DAMAGED, DAMAGED]);
      expect(await store.readText("kwverify.json")).toBe(stored);
      expect(await store.commitMessages()).toEqual(["seed"]);
    });
  }

  for (const [name, stored] of [["a zero-byte file", ""], ["a file of white space only", " \n\t\r\n "]]) {
    test(`${name} holds nothing and may be written`, async ({ store, openApp }) => {
      await store.seed("kwverify.json", stored, "seed");
      const page = await openLoaded(openApp);
      expect(await inModules(page, (m) => m.accountDoc)).toEqual(EMPTY_DOC);
      expect((await inPage(page, (m) => m.runAccountChange("Plotnix – login", () => null))).error).toBeUndefined();
      expect(JSON.parse(await store.readText("kwverify.json"))).toEqual(EMPTY_DOC);
    });
  }
});

test("repairs fill in the missing lists last, and the next save writes them", async ({ store, openApp }) => {
  await store.seed("kwverify.json", JSON.stringify({
    "PLX-100001": { id: "PLX-100001" },
    _meta: { blockedEmails: ["zly@example.pl"], msgReports: null },
  }));
  const page = await openLoaded(openApp);
  const expected = {
    "PLX-100001": { id: "PLX-100001" },
    _meta: { blockedEmails: ["zly@example.pl"], msgReports: [], gifReports: [] },
    _groups: {},
  };
  const inMemory = await inModules(page, (m) => JSON.stringify(m.accountDoc));
  expect(inMemory).toBe(JSON.stringify(expected)); // order included
  await inPage(page, (m) => m.runAccountChange("Plotnix – login", () => null));
  expect(await store.readText("kwverify.json")).toBe(JSON.stringify(expected, null, 2));
});

test("an action after another client's write runs on that version and keeps both changes", async ({ store, openApp }) => {
  await store.seed("kwverify.json", JSON.stringify(EMPTY_DOC));
  const page = await openLoaded(openApp);
  await store.seed("kwverify.json", JSON.stringify({ ...EMPTY_DOC, "PLX-100002": { id: "PLX-100002" } }), "other client");
  const outcome = await inPage(page, (m) => m.runAccountChange("Plotnix – add friend", (doc) => {
    if (!m.getUserById("PLX-100002")) return "not seen";
    doc["PLX-100003"] = { id: "PLX-100003" };
    return null;
  }));
  expect(outcome.value).toBeNull();
  expect(Object.keys(JSON.parse(await store.readText("kwverify.json"))).sort()).toEqual(["PLX-100002", "PLX-100003", "_groups", "_meta"]);
  expect((await store.commitMessages()).slice(0, 2)).toEqual(["Plotnix – add friend", "other client"]);
});

test("a refused change and a failed write leave memory as stored", async ({ store, openApp }) => {
  await store.seed("kwverify.json", JSON.stringify(EMPTY_DOC));
  const page = await openLoaded(openApp);
  await store.inject({ method: "PUT", path: store.contentsPath("kwverify.json"), status: 500 });
  const outcome = await inPage(page, async (m) => {
    const add = (doc) => { doc["PLX-100004"] = { id: "PLX-100004" }; return null; };
    const refused = await m.runAccountChange("Plotnix – x", (doc) => { add(doc); return "nie"; });
    const failed = await m.runAccountChange("Plotnix – x", add).then(() => "stored", (error) => error.message);
    return { refused, failed, held: m.getUserById("PLX-100004") };
  });
  expect(outcome.value).toEqual({ refused: "nie", failed: "Błąd zapisu GitHub (500).", held: null });
});

test("look-ups by e-mail in any case, over encrypted and plain records", async ({ store, openApp }) => {
  const enc = (text) => opensslEncrypt(text, TEST_SECRET_KEY);
  // Under another passphrase; the fixed salt makes its (failed) decryption reproducible.
  const foreign = opensslEncrypt("ola@example.pl", "another-passphrase-of-34-characters", "0102030405060708");
  await store.seed("kwverify.json", JSON.stringify({
    _meta: EMPTY_DOC._meta,
    _groups: {},
    "PLX-100001": { id: "PLX-100001", email_enc: enc("Ala.Kowalska@Example.PL"), birth_enc: enc("2001-02-03") },
    "PLX-100002": { id: "PLX-100002", email_enc: foreign, email: "ola@example.pl", birth: "1999-09-09" },
    "PLX-100003": { id: "PLX-100003", email_enc: null, email: "Plain@Example.pl", birth: "1990-01-01" },
    "PLX-100004": { id: "PLX-100004", email_enc: enc("ŻANETA@example.pl"), deleted: true },
    "PLX-100005": null,
  }));
  const page = await openLoaded(openApp);
  const found = await inModules(page, (m, queries) => queries.map((q) => {
    const user = m.getUserByEmail(q);
    return user ? user.id : null;
  }), ["ala.kowalska@example.pl", "ALA.KOWALSKA@EXAMPLE.PL", "ola@example.pl", "plain@EXAMPLE.PL",
    "żaneta@EXAMPLE.pl", "nobody@example.pl", ""]);
  expect(found).toEqual(["PLX-100001", "PLX-100001", null, "PLX-100003", "PLX-100004", null, null]);

  const shown = await inModules(page, (m) => ["PLX-100001", "PLX-100002", "PLX-100003", "PLX-100009"].map((id) => {
    const user = m.getUserById(id);
    return [m.getUserEmail(user), m.getUserBirth(user)];
  }));
  expect(shown).toEqual([
    ["Ala.Kowalska@Example.PL", "2001-02-03"],
    ["", "1999-09-09"], // the undecryptable e-mail hides the plain one
    ["Plain@Example.pl", "1990-01-01"],
    ["", ""],
  ]);
  // Inherited and reserved keys are no users.
  expect(await inModules(page, (m) => ["constructor", "PLX-100005", "_meta", "_groups", "__proto__"].map(m.getUserById)))
    .toEqual([null, null, null, null, null]);
});

test("ensureUserStruct fills missing lists and absent flags only", async ({ openApp }) => {
  const page = await openApp();
  const user = await inModules(page, (m) => {
    const record = { id: "PLX-1", friends: null, groups: ["GRP-100000"], ownedGroups: "", banned: null, verified: false };
    m.ensureUserStruct(record);
    m.ensureUserStruct(null);
    return record;
  });
  expect(user).toEqual({
    id: "PLX-1", friends: [], groups: ["GRP-100000"], ownedGroups: [], banned: null, verified: false,
    blockedUsers: [], moderatorGroups: [], deleted: false,
  });
});

test("a changed version installs only its changed records, in stored order", async ({ store, openApp }) => {
  const first = { ...EMPTY_DOC, "PLX-1": { id: "PLX-1" }, "PLX-2": { id: "PLX-2", status: "offline" }, "PLX-3": { id: "PLX-3" } };
  await store.seed("kwverify.json", JSON.stringify(first, null, 2));
  const page = await openLoaded(openApp);
  await inModules(page, (m) => { window.heldBefore = { ...m.accountDoc }; });
  const { "PLX-3": gone, ...kept } = first;
  const second = { ...kept, "PLX-2": { id: "PLX-2", status: "online" }, "PLX-4": { id: "PLX-4" } };
  await store.seed("kwverify.json", JSON.stringify(second, null, 2), "another page");

  const after = await inModules(page, async (m) => ({
    installed: await m.loadData(),
    doc: JSON.stringify(m.accountDoc),
    sameObject: Object.keys(m.accountDoc).filter((key) => m.accountDoc[key] === window.heldBefore[key]),
  }));
  expect(after.installed).toBe(true);
  expect(after.doc).toBe(JSON.stringify(second));
  expect(after.sameObject).toEqual(["_meta", "_groups", "PLX-1"]);
});

test("actions write the whole document in the stored form, whatever records they touch", async ({ store, openApp }) => {
  let expected = { ...EMPTY_DOC, "PLX-1": { id: "PLX-1", nick: "Żaneta", friends: [] }, "PLX-2": { id: "PLX-2", friends: [] } };
  await store.seed("kwverify.json", JSON.stringify(expected));
  const page = await openLoaded(openApp);
  // Each action runs in the page, then the same change on the expected document here.
  const ACTIONS = [
    [() => { getUserById("PLX-1").friends.push("PLX-2"); return null; },
      (doc) => doc["PLX-1"].friends.push("PLX-2")],
    [(doc) => { doc["PLX-3"] = { id: "PLX-3", nick: "Ola \"O\"\n", birth: null }; return null; },
      (doc) => { doc["PLX-3"] = { id: "PLX-3", nick: "Ola \"O\"\n", birth: null }; }],
    [() => { accountDoc._meta.msgReports.push({ by: "PLX-2", text: "spam" }); accountDoc._groups["GRP-1"] = { members: [] }; return null; },
      (doc) => { doc._meta.msgReports.push({ by: "PLX-2", text: "spam" }); doc._groups["GRP-1"] = { members: [] }; }],
    [(doc) => { delete doc["PLX-2"]; getUserById("PLX-1").friends = []; return null; },
      (doc) => { delete doc["PLX-2"]; doc["PLX-1"].friends = []; }],
  ];
  for (const [inPageChange, sameChange] of ACTIONS) {
    const outcome = await inPage(page, `(m) => m.runAccountChange("Plotnix – test", (doc) => {
      const accountDoc = m.accountDoc;
      const getUserById = m.getUserById;
      return (${inPageChange})(doc);
    })`);
    expect(outcome.error).toBeUndefined();
    expected = structuredClone(expected);
    sameChange(expected);
    expect(await store.readText("kwverify.json")).toBe(JSON.stringify(expected, null, 2));
  }
  expect(await inModules(page, (m) => JSON.stringify(m.accountDoc))).toBe(JSON.stringify(expected));
});
