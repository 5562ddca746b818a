// Stored data from anyone: every user holds the token, so any stored value may have been
// written to do harm. One table of seeded stores; for each, the signed-in user opens every view
// (overview, friends, groups, both conversations, the GIF list with a search and the preview),
// and the page neither fails nor leaves out the good records, requests nothing from a foreign
// host (a server on another loopback port), and an unrelated save stores nothing new of the bad
// records: the stored files are as seeded but for the records that save changes.
const crypto = require("crypto");
const http = require("http");
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { ACCOUNT_PATH, emptyAccountDocument, userRecord, openLoaded, signIn } = require("./lib/accounts");
const { messageRecord, shardText, shardFor, openConversation, pauseTimers } = require("./lib/chat");
const { ACTIONS, pressAction, expectStatus, clickAndAnswer } = require("./lib/forms");
const { CATALOGUE_PATH, gifRecord, seedGifImage } = require("./lib/gifs");

const ME = "PLX-100001";
const OLA = "PLX-100002";
const KASIA = "PLX-100003";
const EVIL = "PLX-100009";
const GROUP = "GRP-100001";
const OTHER_GROUP = "GRP-100002";
// An object without a text form: String() of it throws.
const NO_TEXT = { toString: 0 };
const LIST_MEMBERS = ["friends", "blockedUsers", "groups", "ownedGroups", "moderatorGroups"];
const DAMAGED = "Plik danych w repozytorium jest uszkodzony – zapis wstrzymany, aby nie nadpisać danych.";
const GIF_FOREIGN_TEXT = "Błąd: ten GIF leży poza repozytorium – nie można go wysłać.";

// A member set as the stored JSON would hold it, "__proto__" included.
function own(object, key, value) {
  Object.defineProperty(object, key, { value, enumerable: true, writable: true, configurable: true });
  return object;
}

const user = (id, members = {}) => userRecord({ id, nick: id, ...members }, TEST_SECRET_KEY);
const direct = (id, members) => messageRecord({ id, from: OLA, to: ME, time: "2024-01-02T03:04:06.000Z", ...members });
const inGroup = (id, members) => messageRecord({ id, from: OLA, group: GROUP, time: "2024-01-02T03:04:06.000Z", ...members });

// Stored keys of a well-formed shape: real public keys, random salt and wrapped bytes.
const b64 = (bytes) => crypto.randomBytes(bytes).toString("base64");
const publicKeyOf = (type) => crypto.generateKeyPairSync(type).publicKey.export({ format: "der", type: "spki" }).subarray(-32).toString("base64");
// The marks the row of hostile signatures expects, in drawing order (its seed fills them in).
const HOSTILE_SIGNATURE_MARKS = [];
const wellFormedKeys = (made) => ({ v: 1, made, sign: publicKeyOf("ed25519"), agree: publicKeyOf("x25519"), salt: b64(16), wrapped: b64(124) });

// An HTTP server on another loopback port standing in for a host the page must never ask.
async function startForeignHost() {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url);
    response.writeHead(200, { "Content-Type": "image/gif" }).end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    stop: () => { server.closeAllConnections(); return new Promise((resolve) => server.close(resolve)); },
  };
}

// The good records every row keeps, which every view must still draw.
function baseData(gifUrl) {
  const doc = emptyAccountDocument();
  doc[ME] = user(ME, { nick: "Ja", email: "ja@example.pl", password: "x", friends: [OLA], groups: [GROUP] });
  doc[OLA] = user(OLA, { nick: "Ola", email: "ola@example.pl", friends: [ME], groups: [GROUP] });
  doc[KASIA] = user(KASIA, { nick: "Kasia", email: "kasia@example.pl" });
  doc._groups[GROUP] = { id: GROUP, name: "Paczka", owner: ME, moderators: [], members: [ME, OLA] };
  return {
    doc,
    dm: [direct("MSG-1", { text: "Cześć od Oli", time: "2024-01-02T03:04:05.000Z" })],
    group: [inGroup("MSG-G1", { text: "Do grupy", time: "2024-01-02T03:04:05.000Z" })],
    gifs: [gifRecord({ id: "GIF-1-1", title: "Kot", category: "zwierzęta", owner: OLA, ownerNick: "Ola", url: gifUrl, path: "gifs/FILE-1-1__kot.gif" })],
  };
}

// Actions some rows take before the unrelated save.
async function press(page, action, text, expected) {
  await pressAction(page, action, text);
  await expectStatus(page, action.status, expected, false);
}

async function reportFirstMessage(page, alerts, conversation, expected) {
  await openConversation(page, conversation);
  const before = alerts.length;
  await clickAndAnswer(page, page.locator("#chatMessages .report a").first());
  await expect.poll(() => alerts.slice(before)).toEqual(expected);
}

async function pickGif(page, title) {
  await page.getByRole("button", { name: "GIF", exact: true }).click();
  await page.locator("#gifList .list-item", { hasText: title }).click();
}

// Each row: `seed(data, foreign)` adds its records to the base data; `act(page, alerts)` an
// optional action of its own; `changed` top-level keys of the account document that the row's
// action may change besides the acting user's record and Kasia's (whom the unrelated save adds).
const ROWS = [
  {
    name: "an e-mail cipher that is an object naming 64 MB of cipher data",
    seed: ({ doc }) => { doc["0"] = { id: "0", email_enc: { salt: { words: [], sigBytes: 64000000 } } }; },
  },
  {
    name: "ciphertexts of other types or far too long, and plain fields without a text form",
    seed: ({ doc }) => {
      doc[EVIL] = { ...user(EVIL, { nick: "Zły" }), email_enc: `U2FsdGVkX1${"A".repeat(200000)}`, birth_enc: ["x"], email: NO_TEXT, birth: NO_TEXT };
      doc["PLX-100010"] = { ...user("PLX-100010"), email_enc: 5, email: NO_TEXT, verifyCode: NO_TEXT };
      doc[ME].friends.push(EVIL);
    },
  },
  {
    name: "friend records that are not objects",
    seed: ({ doc }) => {
      Object.assign(doc, { [EVIL]: 5, "PLX-100010": "zły", "PLX-100011": [ME], "PLX-100012": null, "PLX-100013": true });
      doc[ME].friends.push(EVIL, "PLX-100010", "PLX-100011", "PLX-100012", "PLX-100013");
      doc[ME].blockedUsers.push(EVIL, "PLX-100010");
    },
  },
  {
    name: "nicks and members without a text form, markup and bidirectional controls",
    seed: ({ doc }, foreign) => {
      doc[EVIL] = user(EVIL, { nick: NO_TEXT, status: NO_TEXT, banned: NO_TEXT });
      doc["PLX-100010"] = user("PLX-100010", { nick: `<img src="${foreign}/nick.gif" onerror="window.injected=1">` });
      doc["PLX-100011"] = user("PLX-100011", { nick: "\u202Egpj.exe\u2066", id: "PLX-100011\u202E" });
      doc["PLX-100012"] = user("PLX-100012", { nick: [1, 2], friends: "PLX-100001" });
      doc[ME].friends.push(EVIL, "PLX-100010", "PLX-100011", "PLX-100012");
      doc[ME].blockedUsers.push(EVIL);
    },
  },
  {
    name: "group names, owners and member lists without a text form, and a group that is no object",
    seed: ({ doc }) => {
      doc._groups[OTHER_GROUP] = { id: NO_TEXT, name: NO_TEXT, owner: NO_TEXT, moderators: NO_TEXT, members: [ME, NO_TEXT, 7, null] };
      doc._groups["GRP-100003"] = "grupa";
      doc._groups["GRP-100004"] = { id: "GRP-100004", name: "Lista", owner: ME, members: "PLX-100001" };
      doc[ME].groups.push(OTHER_GROUP, "GRP-100003", "GRP-100004");
    },
  },
  {
    name: "the user's own lists holding objects, numbers, reserved and inherited keys",
    seed: ({ doc }) => {
      doc[ME].friends.push(NO_TEXT, 5, null, ["x"], "_groups", "_meta", "constructor", "toString");
      doc[ME].blockedUsers.push(NO_TEXT, { id: OLA });
      doc[ME].groups.push(NO_TEXT, "constructor", "__proto__");
      doc[ME].ownedGroups = "GRP-100001";
      doc[ME].moderatorGroups = { 0: GROUP };
    },
  },
  {
    name: "__proto__ keys in the account document, the group map and a record",
    seed: ({ doc }) => {
      own(doc, "__proto__", { id: ME, nick: "Podszywacz", email: "ja@example.pl", friends: [OLA] });
      own(doc._groups, "__proto__", { id: GROUP, name: "Podrobiona", members: [ME] });
      own(doc[OLA], "__proto__", { nick: "ukryty" });
      doc[ME].friends.push("__proto__");
      doc[ME].groups.push("__proto__");
    },
  },
  {
    name: "messages whose text, time, file name, ID or type have no text form, and elements that are not messages",
    seed: ({ dm }) => {
      dm.push(
        direct("MSG-2", { text: NO_TEXT }),
        direct("MSG-3", { time: NO_TEXT }),
        direct("MSG-4", { type: "photo", fileName: NO_TEXT, fileUrl: NO_TEXT }),
        { ...direct("MSG-5", {}), id: NO_TEXT, type: NO_TEXT },
        direct("MSG-6", { time: 8.64e15 + 1 }),
        5, "tekst", null, [direct("MSG-7", {})]);
    },
  },
  {
    name: "group messages whose author has no text form or is markup",
    seed: ({ group }, foreign) => {
      group.push(
        inGroup("MSG-G2", { from: NO_TEXT }),
        inGroup("MSG-G3", { from: [OLA] }),
        inGroup("MSG-G4", { from: `<img src="${foreign}/from.gif">`, text: `<script>window.injected=1</script>` }),
        inGroup("MSG-G5", { group: NO_TEXT }));
    },
  },
  {
    name: "messages pointing at foreign, script and data addresses",
    seed: ({ dm, group }, foreign) => {
      dm.push(
        direct("MSG-2", { type: "gif", text: "[GIF] piksel", fileName: "piksel", fileUrl: `${foreign}/pixel.gif` }),
        direct("MSG-3", { type: "photo", text: "[Wysłano zdjęcie]", fileName: "a.jpg", fileUrl: `${foreign}/photo.jpg` }),
        direct("MSG-4", { type: "gif", text: `<img src="${foreign}/text.gif">`, fileUrl: "javascript:window.injected=1" }),
        direct("MSG-5", { type: "gif", fileUrl: "data:image/gif;base64,R0lGODlhAQABAAAAACw=" }),
        direct("MSG-6", { type: "file", fileName: "\u202Egpj.exe", fileUrl: `//127.0.0.1:${new URL(foreign).port}/rel.gif` }));
      group.push(inGroup("MSG-G2", { type: "gif", fileUrl: `${foreign}/group.gif` }));
    },
    check: async (page, foreign) => {
      await openConversation(page, "Ola");
      const links = await page.locator("#chatMessages a[target=_blank]").evaluateAll((all) => all.map((a) => [a.getAttribute("href"), a.rel]));
      expect(links).toEqual([[`${foreign}/pixel.gif`, "noopener noreferrer"], [`${foreign}/photo.jpg`, "noopener noreferrer"]]);
    },
  },
  {
    name: "keys members of every wrong type and shape, the signed-in user's own among them",
    seed: ({ doc }) => {
      const good = wellFormedKeys("2024-01-01T00:00:00.000Z");
      doc[ME].keys = { v: 1, made: NO_TEXT, sign: 5, agree: ["x"], salt: null, wrapped: "@@@" };
      doc[OLA].keys = "klucze";
      doc[KASIA].keys = { ...good, sign: "A".repeat(200000), agree: good.sign.slice(1) };
      doc[EVIL] = user(EVIL, { nick: "Zły", keys: own({ ...good, v: "1", made: "2024-13-45T00:00:00.000Z" }, "__proto__", { v: 1 }) });
      doc["PLX-100010"] = user("PLX-100010", { keys: [good] });
      doc["PLX-100011"] = user("PLX-100011", { keys: { ...good, wrapped: good.wrapped.slice(4), salt: NO_TEXT } });
      doc[ME].friends.push(EVIL, "PLX-100010", "PLX-100011");
    },
    check: async (page, foreign, store) => {
      // The signed-in user's damaged keys read as none: the sign-in made new ones.
      await expect.poll(async () => JSON.parse(await store.readText(ACCOUNT_PATH))[ME].keys.v).toBe(1);
      for (const friend of [EVIL, "PLX-100010", "PLX-100011"]) {
        await openConversation(page, friend);
        await expect(page.locator("#chatKeys .key-note")).toHaveText("Rozmówca nie ma jeszcze kluczy – wiadomości są podpisane, ale nie szyfrowane.");
      }
    },
  },
  {
    name: "signatures and ciphertexts of wrong types, lengths and undecodable Base64, on messages from a sender with keys",
    seed: ({ doc, dm, group }) => {
      doc[OLA].keys = wellFormedKeys("2030-01-01T00:00:00.000Z"); // her older messages are unsigned, not forged
      const sig = (members) => ({ v: 1, key: doc[OLA].keys.sign, value: b64(64), ...members });
      const enc = (members) => ({ v: 1, iv: b64(12), from: doc[OLA].keys.agree, to: b64(32), data: b64(40), ...members });
      // Malformed signatures read as absent (these messages predate her keys), well-formed ones
      // that fail as forged, and so do records whose ciphertext fields are not of their shape.
      const UNSIGNED = "(bez podpisu)";
      const FORGED = "⚠ wiadomość podrobiona";
      HOSTILE_SIGNATURE_MARKS.splice(0, Infinity, UNSIGNED);
      const add = (record, mark) => { dm.push(record); HOSTILE_SIGNATURE_MARKS.push(mark); };
      add({ ...direct("MSG-2"), enc: null, sig: "podpis" }, UNSIGNED);
      add({ ...direct("MSG-3"), enc: null, sig: sig({ key: NO_TEXT, value: [1] }) }, UNSIGNED);
      add({ ...direct("MSG-4"), enc: null, sig: sig({ value: "@".repeat(88) }) }, UNSIGNED);
      add({ ...direct("MSG-5"), enc: null, sig: sig({ value: b64(63) }) }, UNSIGNED);
      add(own({ ...direct("MSG-6"), enc: null }, "sig", own({}, "__proto__", sig())), UNSIGNED);
      add({ ...direct("MSG-7"), enc: enc({ data: b64(4) }), sig: sig({ v: 2 }) }, UNSIGNED);
      add({ ...direct("MSG-8"), enc: null, sig: sig() }, FORGED);
      add({ ...direct("MSG-9"), enc: "szyfr", sig: sig() }, FORGED);
      add({ ...direct("MSG-10"), enc: enc({ iv: "AAAA", from: 5, data: NO_TEXT }), sig: sig() }, FORGED);
      add({ ...direct("MSG-11"), enc: enc({ data: "A".repeat(3000000) }), sig: sig() }, FORGED);
      group.push({ ...inGroup("MSG-G2"), enc: null, sig: { v: 1, key: publicKeyOf("ed25519"), value: b64(64) } });
    },
    check: async (page) => {
      await openConversation(page, "Ola");
      await expect(page.locator("#chatMessages .msg .trust")).toHaveText(HOSTILE_SIGNATURE_MARKS);
    },
  },
  {
    name: "GIF records whose members have no text form, and elements that are not records",
    seed: ({ gifs }, foreign) => {
      gifs.push(
        gifRecord({ id: "GIF-2-2", title: NO_TEXT, owner: OLA, ownerNick: "Ola" }),
        gifRecord({ id: "GIF-3-3", title: "Pies", owner: OLA, ownerNick: NO_TEXT, category: NO_TEXT }),
        gifRecord({ id: NO_TEXT, title: `<img src="${foreign}/title.gif">`, owner: NO_TEXT, url: NO_TEXT }),
        5, "gif", null, [gifs[0]]);
    },
  },
  {
    name: "GIF records pointing at foreign addresses, which are never sent",
    seed: ({ gifs }, foreign) => {
      gifs.push(gifRecord({ id: "GIF-2-2", title: "Obcy", owner: OLA, ownerNick: "Ola", url: `${foreign}/pixel.gif` }));
      gifs.push(gifRecord({ id: "GIF-3-3", title: "Skrypt", owner: OLA, ownerNick: "Ola", url: "javascript:window.injected=1" }));
    },
    act: async (page) => {
      await openConversation(page, "Ola");
      await pickGif(page, "Obcy");
      await expect(page.locator("#gifInfo a")).toHaveAttribute("rel", "noopener noreferrer");
      await page.getByRole("button", { name: "Wyślij", exact: true }).click();
      await expectStatus(page, "chatStatus", GIF_FOREIGN_TEXT, false);
    },
  },
  {
    name: "a user whose ID has no text form cannot be blocked, befriended or added to a group",
    seed: ({ doc }) => {
      doc[EVIL] = user(EVIL, { id: NO_TEXT, email: "zly@example.pl" });
      doc["PLX-100010"] = user("PLX-100010", { email: "lista@example.pl", groups: "GRP-100001" });
    },
    act: async (page) => {
      await page.getByRole("button", { name: "Znajomi / Blokowani" }).click();
      await press(page, ACTIONS.block, EVIL, "Nie znaleziono użytkownika.");
      await press(page, ACTIONS.addFriend, "zly@example.pl", "Nie znaleziono takiego użytkownika.");
      await press(page, ACTIONS.addFriend, "lista@example.pl", "Nie znaleziono takiego użytkownika.");
      await page.getByRole("button", { name: "Grupy" }).click();
      await page.locator("#groupsList .list-item", { hasText: "Paczka" }).click();
      await press(page, ACTIONS.addMember, EVIL, "Nie znaleziono użytkownika.");
      await press(page, ACTIONS.addMember, "lista@example.pl", "Nie znaleziono użytkownika.");
    },
  },
  {
    name: "a group map stored as a list refuses a new group",
    seed: ({ doc }) => { doc._groups = [doc._groups[GROUP]]; },
    act: async (page) => {
      await page.getByRole("button", { name: "Grupy" }).click();
      await press(page, ACTIONS.createGroup, "Nowa", `Błąd: ${DAMAGED}`);
    },
    drawsGroup: false,
  },
  {
    name: "report lists that are not lists refuse a report",
    seed: ({ doc }) => { doc._meta.msgReports = { r: 1 }; doc._meta.gifReports = "zgłoszenia"; },
    act: async (page, alerts) => {
      await reportFirstMessage(page, alerts, "Ola", [`Nie udało się zapisać zgłoszenia: ${DAMAGED}`]);
      await pickGif(page, "Kot");
      const before = alerts.length;
      await clickAndAnswer(page, page.getByRole("button", { name: "Zgłoś GIF" }));
      await expect.poll(() => alerts.slice(before)).toEqual([`Nie udało się zapisać zgłoszenia: ${DAMAGED}`]);
    },
  },
  {
    name: "a report against an author whose record is text",
    seed: ({ doc, group }) => {
      doc[EVIL] = "tekst";
      group.unshift(inGroup("MSG-G0", { from: EVIL, text: "zła", time: "2024-01-01T00:00:00.000Z" }));
      doc._meta.msgReports = [
        { mid: "X1", from: EVIL, by: "PLX-200001" }, { mid: "X2", from: EVIL, by: "PLX-200002" }, "zgłoszenie", null,
      ];
    },
    act: async (page, alerts) => {
      await reportFirstMessage(page, alerts, "Paczka", ["Wiadomość zgłoszona do administracji."]);
    },
    changed: ["_meta"],
  },
];

for (const row of ROWS) {
  test(`stored data from anyone: ${row.name}`, async ({ store, page, openApp, alerts }) => {
    const foreign = await startForeignHost();
    try {
      const pageErrors = [];
      page.on("pageerror", (error) => pageErrors.push(error.message));
      const gifUrl = await seedGifImage(store, "gifs/FILE-1-1__kot.gif");
      const data = baseData(gifUrl);
      row.seed(data, foreign.origin);
      const seeded = await seedAll(store, data);

      // The chat timer held still: its redraws would clear the status lines the rows read.
      await page.clock.install();
      await openLoaded(openApp);
      await signIn(page, "ja@example.pl", "x"); // the look-up by e-mail walks every record
      await pauseTimers(page);
      await expectEveryViewDrawn(page, row);
      if (row.check) await row.check(page, foreign.origin, store);
      if (row.act) await row.act(page, alerts);
      await expect(page.evaluate(() => window.injected)).resolves.toBeUndefined();
      const images = await page.locator("img").evaluateAll((all) => all.map((image) => image.src));
      expect(images.filter((src) => !src.startsWith(`${store.apiRoot}/raw/`))).toEqual([]);

      // The unrelated save.
      await page.getByRole("button", { name: "Znajomi / Blokowani" }).click();
      await pressAction(page, ACTIONS.addFriend, "kasia@example.pl");
      await expectStatus(page, "friendsStatus", "Dodano do znajomych.", true);

      expect(pageErrors).toEqual([]);
      expect(foreign.requests).toEqual([]);
      await expectStoredAsSeeded(store, seeded, row.changed || []);
    } finally {
      await foreign.stop();
    }
  });
}

// Writes the account document, the two conversations' shards and the catalogue; returns their
// texts by path.
async function seedAll(store, { doc, dm, group, gifs }) {
  const files = new Map([[ACCOUNT_PATH, JSON.stringify(doc, null, 2)], [CATALOGUE_PATH, JSON.stringify(gifs, null, 2)]]);
  const dmShard = shardFor("user", ME, OLA);
  const groupShard = shardFor("group", ME, GROUP);
  if (dmShard === groupShard) files.set(dmShard, shardText([...dm, ...group]));
  else files.set(dmShard, shardText(dm)).set(groupShard, shardText(group));
  for (const [path, text] of files) await store.seed(path, text);
  return files;
}

// The overview, friends and groups views (every item clicked), both conversations, and the GIF
// list with a search typed and the good GIF previewed with its image loaded.
async function expectEveryViewDrawn(page, row) {
  await expect(page.locator("#profInfo")).toContainText("ID: PLX-100001");
  await page.getByRole("button", { name: "Znajomi / Blokowani" }).click();
  await expect(page.locator("#friendsList .list-item", { hasText: `Ola [${OLA}]` })).toHaveCount(1);
  for (const item of await page.locator("#friendsList .list-item, #blockedList .list-item").all()) await item.click();

  await page.getByRole("button", { name: "Grupy" }).click();
  if (row.drawsGroup !== false) {
    await expect(page.locator("#groupsList .list-item", { hasText: "Paczka" })).toHaveCount(1);
    for (const item of await page.locator("#groupsList .list-item").all()) await item.click();
    await page.locator("#groupsList .list-item", { hasText: "Paczka" }).click();
    await expect(page.locator("#groupDetails tr", { hasText: OLA })).toHaveCount(1);
    await openConversation(page, "Paczka");
    await expect(page.locator("#chatTargetLabel")).toHaveText(`Grupa: Paczka [${GROUP}]`);
    await expect(page.locator("#chatMessages .bubble", { hasText: "Do grupy" })).toHaveCount(1);
  }

  await openConversation(page, "Ola");
  await expect(page.locator("#chatTargetLabel")).toHaveText(`Czat z: Ola [${OLA}]`);
  await expect(page.locator("#chatMessages .bubble", { hasText: "Cześć od Oli" })).toHaveCount(1);
  await expect(page.locator("#chatMessages .bubble", { hasText: "Do grupy" })).toHaveCount(0);

  await page.getByRole("button", { name: "GIF", exact: true }).click();
  await expect(page.locator("#gifList .list-item", { hasText: "Kot" })).toHaveCount(1);
  await page.locator("#gifSearch").fill("o");
  await expect(page.locator("#gifList .list-item", { hasText: "Kot" })).toHaveCount(1);
  await page.locator("#gifList .list-item", { hasText: "Kot" }).click();
  const preview = page.locator("#gifInfo img");
  await expect.poll(() => preview.evaluate((image) => image.complete && image.naturalWidth)).toBe(1);
  await page.locator("#gifSearch").fill("");
}

// A stored file's text, read through the contents API (the raw route need not serve it).
async function storedFile(store, path) {
  const answer = await store.api("GET", store.contentsUrl(path));
  expect(answer.status, path).toBe(200);
  const { content, sha } = await answer.json();
  if (content) return Buffer.from(content, "base64").toString("utf8");
  const blob = await (await store.api("GET", `${store.apiRoot}/repos/${store.owner}/${store.name}/git/blobs/${sha}`)).json();
  return Buffer.from(blob.content, "base64").toString("utf8");
}

// Every file as seeded, but for the acting user's and Kasia's records (and the keys the row
// names), and the acting user's lists hold nothing but IDs.
async function expectStoredAsSeeded(store, seeded, changed) {
  for (const [path, text] of seeded) {
    if (path !== ACCOUNT_PATH) expect(await storedFile(store, path), path).toBe(text);
  }
  const before = JSON.parse(seeded.get(ACCOUNT_PATH));
  const after = JSON.parse(await storedFile(store, ACCOUNT_PATH));
  expect(Object.keys(after)).toEqual(Object.keys(before));
  for (const key of Object.keys(before)) {
    if (key === ME || key === KASIA || changed.includes(key)) continue;
    expect(JSON.stringify(after[key]), key).toBe(JSON.stringify(before[key]));
  }
  for (const name of LIST_MEMBERS) {
    const list = after[ME][name];
    expect(Array.isArray(list) && list.every((id) => typeof id === "string" && id !== ""), `${name} of the acting user: ${JSON.stringify(list)}`).toBe(true);
  }
  expect(after[ME].friends).toContain(KASIA);
}
