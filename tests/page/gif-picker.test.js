// The GIF picker: GIF mode, the preview, GIF messages as stored and drawn, the refusals of a
// send, and reports of the previewed GIF.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { seedAccounts, openSignedIn, storedAccounts } = require("./lib/accounts");
const { storedShard, shardFor, openConversation, drawnMessages, pauseTimers } = require("./lib/chat");
const { inPage, inModules } = require("./lib/in-page");
const { gifRecord, seedCatalogue, seedGifImage } = require("./lib/gifs");
const { clickAndAnswer } = require("./lib/forms");

const ME = "PLX-100001";
const OLA = "PLX-100002";
const EWA = "PLX-100003";
const ACCOUNTS = {
  users: [
    { id: ME, nick: "Ala", password: "x", friends: [OLA, EWA] },
    { id: OLA, nick: "Ola", password: "x", friends: [ME] },
    { id: EWA, nick: "Ewa", password: "x", friends: [ME], blockedUsers: [ME] },
  ],
};
const HINT = "Kliknij GIF z listy, aby zobaczyć podgląd.";
const MODE_TEXT = "Tryb GIF: wybierz GIF z listy, a potem kliknij „Wyślij”.";
const PICKED_TEXT = "Wybrano GIF – kliknij „Wyślij”, aby go wysłać.";
const SENT_TEXT = "GIF wysłany na czat.";

// Seeds the accounts and a catalogue of an untitled GIF, "Kot" and a GIF without address, and
// signs in as Ala with the chat timer held still.
async function signedIn(store, page, openApp) {
  await seedAccounts(store, TEST_SECRET_KEY, ACCOUNTS);
  const untitled = await seedGifImage(store, "gifs/FILE-1-1__bez.gif");
  const kot = await seedGifImage(store, "gifs/FILE-2-2__kot.gif");
  const gifs = [
    gifRecord({ id: "GIF-1-1", title: "", category: "", owner: OLA, ownerNick: "Ola", url: untitled, path: "gifs/FILE-1-1__bez.gif" }),
    gifRecord({ id: "GIF-2-2", title: "Kot", category: "zwierzęta", owner: ME, ownerNick: "Ala", url: kot, path: "gifs/FILE-2-2__kot.gif" }),
    gifRecord({ id: "GIF-3-3", title: "Bez adresu", owner: OLA, ownerNick: "Ola" }),
  ];
  await seedCatalogue(store, gifs);
  await page.clock.install();
  await openSignedIn(openApp, ME, "x");
  await pauseTimers(page);
  return gifs;
}

async function chatStatus(page) {
  return page.locator("#chatStatus").evaluate((line) => ({ text: line.textContent, ok: line.classList.contains("ok") }));
}

const gifMode = (page) => inModules(page, (m) => m.gifSendMode);
const pick = (page, index) => page.locator("#gifList .list-item").nth(index).click();
const pressGif = (page) => page.getByRole("button", { name: "GIF", exact: true }).click();
const pressSend = (page) => page.getByRole("button", { name: "Wyślij", exact: true }).click();

test("a GIF picked in GIF mode is sent into the conversation, and the preview sends it again outside the mode", async ({ store, page, openApp }) => {
  const [untitled, kot] = await signedIn(store, page, openApp);
  await openConversation(page, "Ola");
  await pressGif(page);
  await expect(page.locator("#gifPanel")).toBeVisible();
  expect(await chatStatus(page)).toEqual({ text: MODE_TEXT, ok: true });
  await expect(page.locator("#gifInfo")).toHaveText(HINT);
  expect(await gifMode(page)).toBe(true);

  await pick(page, 0);
  expect(await chatStatus(page)).toEqual({ text: PICKED_TEXT, ok: true });
  await expect(page.locator("#gifInfo")).toHaveText(`(bez nazwy)Kategoria: brakAutor: OlaWyślij Zgłoś GIF`);
  await pressSend(page);
  await expect(page.locator("#chatStatus")).toHaveText(SENT_TEXT);
  expect(await gifMode(page)).toBe(false);

  // The preview stays: "Wyślij" sends the same GIF again; picking outside the mode says nothing.
  await pressSend(page);
  await expect.poll(async () => (await storedShard(store, shardFor("user", ME, OLA))).length).toBe(2);
  expect(await chatStatus(page)).toEqual({ text: SENT_TEXT, ok: true });
  await inPage(page, (m) => m.setText("chatStatus", ""));
  await pick(page, 1);
  expect(await chatStatus(page)).toEqual({ text: "", ok: false });
  await pressSend(page);
  await expect.poll(async () => (await storedShard(store, shardFor("user", ME, OLA))).length).toBe(3);

  const sent = (record) => ({ to: OLA, group: null, type: "gif", text: `[GIF] ${record.title}`, fileId: record.id, fileName: record.title || "GIF", fileUrl: record.url });
  const stored = await storedShard(store, shardFor("user", ME, OLA));
  expect(stored.map(({ to, group, type, text, fileId, fileName, fileUrl }) => ({ to, group, type, text, fileId, fileName, fileUrl })))
    .toEqual([sent(untitled), sent(untitled), sent(kot)]);
  expect(stored[0].text).toBe("[GIF] ");
  const drawn = await drawnMessages(page);
  expect(drawn.map((message) => [message.text, message.images])).toEqual([
    ["[GIF] GIF", [untitled.url]], ["[GIF] GIF", [untitled.url]], ["[GIF] Kot", [kot.url]],
  ]);

  // Pressing "GIF" again clears the selection and the preview and turns the mode on.
  await pressGif(page);
  expect(await inModules(page, (m) => [m.gifSendMode, m.selectedGifObj])).toEqual([true, null]);
  await expect(page.locator("#gifInfo")).toHaveText(HINT);
});

test("refused GIF sends show their text, store nothing and end GIF mode once past the selection", async ({ store, page, openApp }) => {
  await signedIn(store, page, openApp);
  await page.getByRole("button", { name: "Czat" }).click();
  await pressGif(page);
  expect(await chatStatus(page)).toEqual({ text: "Najpierw wybierz rozmówcę lub grupę.", ok: false });
  await expect(page.locator("#gifPanel")).toBeHidden();
  expect(await gifMode(page)).toBe(false);

  await openConversation(page, "Ola");
  await pressGif(page);
  await inPage(page, (m) => m.sendSelectedGif());
  expect(await chatStatus(page)).toEqual({ text: "Najpierw wybierz GIF z listy.", ok: false });
  expect(await gifMode(page)).toBe(true);

  await pick(page, 2);
  await pressSend(page);
  await expect(page.locator("#chatStatus")).toHaveText("Błąd: brak danych GIF-a.");
  expect(await gifMode(page)).toBe(false);

  // Ewa blocks Ala: the block text, not the confirmation, and GIF mode ends.
  await openConversation(page, "Ewa");
  await pressGif(page);
  await pick(page, 1);
  await pressSend(page);
  await expect(page.locator("#chatStatus")).toHaveText("Nie możesz wysłać – między wami jest blokada (Ty lub on).");
  expect(await gifMode(page)).toBe(false);
  expect(await storedShard(store, shardFor("user", ME, OLA))).toBeNull();
  expect(await storedShard(store, shardFor("user", ME, EWA))).toBeNull();
});

test("\"Zgłoś GIF\" reports the previewed GIF, in GIF mode or not, once per user", async ({ store, page, openApp, alerts }) => {
  await signedIn(store, page, openApp);
  await openConversation(page, "Ola");
  await pressGif(page);
  await pick(page, 1); // one's own GIF may be reported too
  const reportButton = page.getByRole("button", { name: "Zgłoś GIF" });
  await clickAndAnswer(page, reportButton);
  await expect.poll(() => alerts).toEqual(["GIF zgłoszony do administracji."]);
  await pressSend(page);
  await expect(page.locator("#chatStatus")).toHaveText(SENT_TEXT);
  await pick(page, 0);
  await clickAndAnswer(page, reportButton);
  await expect.poll(() => alerts.length).toBe(2);
  await pick(page, 1);
  await reportButton.click(); // reported before: told at once, unasked
  await expect.poll(() => alerts.length).toBe(3);
  expect(alerts.slice(1)).toEqual(["GIF zgłoszony do administracji.", "Już zgłosiłeś ten GIF."]);
  const reports = (await storedAccounts(store))._meta.gifReports;
  expect(reports.map(({ gifId, by }) => ({ gifId, by }))).toEqual([{ gifId: "GIF-2-2", by: ME }, { gifId: "GIF-1-1", by: ME }]);
});
