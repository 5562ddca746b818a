// Message headers name sender and target beside their IDs: two people writing into one group
// from two windows, direct messages, names that cannot be read, and a nick changed meanwhile.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { ACCOUNT_PATH, seedAccounts, openSignedIn, signIn } = require("./lib/accounts");
const { messageRecord, seedShard, shardFor, openConversation } = require("./lib/chat");
const { waitInModules } = require("./lib/in-page");
const { recordStatusTexts, recordedStatusTexts } = require("./lib/forms");

const KASIA = "PLX-907672";
const TOMEK = "PLX-907673";
const OLA = "PLX-907674";
const GROUP = "GRP-391830";
const STRANGER = "PLX-555555"; // no record
const ACCOUNTS = {
  users: [
    { id: KASIA, nick: "Kasia", password: "x", friends: [TOMEK], groups: [GROUP] },
    { id: TOMEK, nick: "Tomek", password: "y", friends: [KASIA], groups: [GROUP] },
    { id: OLA, nick: { name: "Ola" }, password: "z", groups: [GROUP] },
    { id: "PLX-907675", nick: 42, groups: [GROUP] },
    { id: "PLX-907676", nick: "", groups: [GROUP] },
    { id: "PLX-907677", nick: "\u202Ezła", groups: [GROUP] },
  ],
  groups: { [GROUP]: { id: GROUP, name: "Klasa 3b", owner: KASIA, moderators: [], members: [KASIA, TOMEK, OLA, "PLX-907675", "PLX-907676", "PLX-907677"] } },
};
const TIME = "2024-03-12T10:00:05.000Z";

function headers(page) {
  return page.locator("#chatMessages .meta").allTextContents();
}

// The success text lasts only until the next read's redraw, so it is recorded, not polled.
async function send(page, text) {
  await recordStatusTexts(page, "chatStatus");
  await page.locator("#chatText").fill(text);
  await page.getByRole("button", { name: "Wyślij tekst" }).click();
  await expect.poll(() => recordedStatusTexts(page)).toContain("Wiadomość wysłana.");
}

test("two people in one group see each other's nick beside the ID; unreadable names show the ID alone", async ({ store, page, browser, openApp }) => {
  const doc = await seedAccounts(store, TEST_SECRET_KEY, ACCOUNTS);
  const inGroup = (id, from) => messageRecord({ id, from, group: GROUP, text: id, time: TIME });
  await seedShard(store, shardFor("group", KASIA, GROUP), [
    inGroup("MSG-1", STRANGER), inGroup("MSG-2", OLA), inGroup("MSG-3", "PLX-907675"), inGroup("MSG-4", "PLX-907676"),
    inGroup("MSG-5", "PLX-907677"), inGroup("MSG-6", "_meta"),
  ]);
  const kasia = await openSignedIn(openApp, KASIA, "x");
  const tomekWindow = await browser.newContext();
  try {
    const tomek = await tomekWindow.newPage();
    tomek.on("dialog", (dialog) => dialog.accept().catch(() => {}));
    await tomek.goto(kasia.url(), { waitUntil: "load" });
    await waitInModules(tomek, (m) => m.gifsLoaded);
    await signIn(tomek, TOMEK, "y");
    await openConversation(kasia, "Klasa 3b");
    await openConversation(tomek, "Klasa 3b");
    await send(kasia, "Cześć klaso!");
    await expect(tomek.locator("#chatMessages .msg")).toHaveCount(7); // the chat timer brings it
    await send(tomek, "Cześć Kasiu!");
    await expect(kasia.locator("#chatMessages .msg")).toHaveCount(8);

    const time = await kasia.evaluate((iso) => new Date(iso).toLocaleString(), TIME);
    const target = `Klasa 3b (${GROUP})`;
    const seeded = [
      `[${time}] ${STRANGER} ➜ ${target}`,
      `[${time}] ${OLA} ➜ ${target}`, // a nick that is not text
      `[${time}] 42 (PLX-907675) ➜ ${target}`, // a number reads as text
      `[${time}] PLX-907676 ➜ ${target}`, // an empty nick
      `[${time}] \u202Ezła (PLX-907677) ➜ ${target}`,
      `[${time}] _meta ➜ ${target}`, // never a user
    ];
    for (const page of [kasia, tomek]) {
      const shown = await headers(page);
      expect(shown.slice(0, 6)).toEqual(seeded);
      expect(shown.slice(6)).toEqual([
        expect.stringMatching(new RegExp(`^\\[.+\\] Kasia \\(${KASIA}\\) ➜ Klasa 3b \\(${GROUP}\\)$`)),
        expect.stringMatching(new RegExp(`^\\[.+\\] Tomek \\(${TOMEK}\\) ➜ Klasa 3b \\(${GROUP}\\)$`)),
      ]);
      // The conversation title keeps its form.
      await expect(page.locator("#chatTargetLabel")).toHaveText(`Grupa: Klasa 3b [${GROUP}]`);
    }
    // A name written right to left stays inside its own isolation: the ID and arrow keep their places.
    expect(await kasia.locator("#chatMessages .meta bdi").evaluateAll((names) => names.map((n) => [n.textContent, getComputedStyle(n).unicodeBidi])))
      .toContainEqual(["\u202Ezła", "isolate"]);

    // Direct messages name the other person as the target.
    await openConversation(kasia, "Tomek");
    await send(kasia, "Na priv");
    await expect(kasia.locator("#chatMessages .meta")).toHaveText([new RegExp(`\\] Kasia \\(${KASIA}\\) ➜ Tomek \\(${TOMEK}\\)$`)]);
    await expect(kasia.locator("#chatTargetLabel")).toHaveText(`Czat z: Tomek [${TOMEK}]`);

    // Tomek's new nick reaches Kasia's headers with the account document, the shard unchanged.
    doc[TOMEK].nick = "Tomasz";
    doc._groups[GROUP].name = "Klasa 3c";
    await store.seed(ACCOUNT_PATH, JSON.stringify(doc, null, 2), "another client's save");
    await expect(kasia.locator("#chatMessages .meta")).toHaveText([new RegExp(`\\] Kasia \\(${KASIA}\\) ➜ Tomasz \\(${TOMEK}\\)$`)], { timeout: 10_000 });
    await openConversation(kasia, "Klasa 3c");
    await expect(kasia.locator("#chatMessages .meta").last()).toHaveText(new RegExp(`\\] Tomasz \\(${TOMEK}\\) ➜ Klasa 3c \\(${GROUP}\\)$`));
  } finally {
    await tomekWindow.close();
  }
});
