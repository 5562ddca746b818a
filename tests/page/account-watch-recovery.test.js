// The account document read again while someone is signed in: reads that fail change nothing
// the page shows, and once reads work again the page catches up with what was stored meanwhile.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { ACCOUNT_PATH, seedAccounts, storedAccounts, openSignedIn } = require("./lib/accounts");
const { listItemTexts } = require("./lib/forms");
const { pauseTimers } = require("./lib/chat");

const ALA = "PLX-630001";
const BARTEK = "PLX-630002";
const CELINA = "PLX-630003";

// Runs the paused clock a second at a time until `condition()` holds, for at most `limitMs`.
async function runClockUntil(page, condition, limitMs) {
  for (let ran = 0; !(await condition()); ran += 1000) {
    if (ran >= limitMs) throw new Error(`not so after ${limitMs} ms of the page's clock`);
    await page.clock.runFor(1000);
  }
}

test("the account re-read failing and then recovering", async ({ store, page, openApp, alerts }) => {
  await seedAccounts(store, TEST_SECRET_KEY, {
    users: [
      { id: ALA, nick: "Ala", password: "x", friends: [BARTEK] },
      { id: BARTEK, nick: "Bartek", password: "x", friends: [ALA] },
      { id: CELINA, nick: "Celina", password: "x" },
    ],
  });
  await page.clock.install();
  await openSignedIn(openApp, ALA, "x");
  await pauseTimers(page);
  await page.getByRole("button", { name: "Znajomi / Blokowani" }).click();
  expect(await listItemTexts(page, "friendsList")).toEqual([`Bartek [${BARTEK}]`]);

  // Ala, on another page, befriends Celina; from then on every read of the document fails
  // (the page's timers stand still meanwhile).
  const doc = await storedAccounts(store);
  doc[ALA].friends.push(CELINA);
  await store.seed(ACCOUNT_PATH, JSON.stringify(doc, null, 2), "Plotnix – add friend");
  const accountRead = { method: "GET", path: store.contentsPath(ACCOUNT_PATH) };
  await store.reset();
  await store.inject({ ...accountRead, status: 500, count: 1000 });
  const failedReads = async () => (await store.requests()).filter((r) => r.method === "GET" && r.path === accountRead.path && r.status === 500).length;
  await runClockUntil(page, async () => (await failedReads()) >= 3, 60_000);
  expect(await listItemTexts(page, "friendsList")).toEqual([`Bartek [${BARTEK}]`]);

  // Reads work again: the next one brings the stored version.
  await store.reset();
  await runClockUntil(page, async () => (await listItemTexts(page, "friendsList")).length === 2, 60_000);
  expect(await listItemTexts(page, "friendsList")).toEqual([`Bartek [${BARTEK}]`, `Celina [${CELINA}]`]);
  expect(alerts).toEqual([]);
});
