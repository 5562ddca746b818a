// The page spends the community's budget with the hosted service: how often it reads in each
// view, what it does with a refusal by the limits, listings that tell nothing, and the GIF
// catalogue reaching a page that is already open. One user with 12 friends and 3 groups, every
// shard present.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { seedAccounts, openSignedIn } = require("./lib/accounts");
const { messageRecord, seedShard, shardFor, openConversation, pauseTimers, storedShard } = require("./lib/chat");
const { gifRecord, seedCatalogue, seedGifImage, listedGifs } = require("./lib/gifs");
const { inModules } = require("./lib/in-page");
const { recordStatusTexts, recordedStatusTexts } = require("./lib/forms");
const { setWindowHidden } = require("./lib/window-visibility");
const CHAT_FILES = ["Chating.json", ...Array.from({ length: 19 }, (_, k) => `Chating${k + 2}.json`)];

const ME = "PLX-100001";
const FRIENDS = Array.from({ length: 12 }, (_, k) => "PLX-2000" + String(k + 10));
const GROUPS = ["GRP-300001", "GRP-300002", "GRP-300003"];
const OLA = FRIENDS[0];
const T0 = Date.UTC(2026, 0, 5, 10, 0, 0);

async function seedCommunity(store) {
  await seedAccounts(store, TEST_SECRET_KEY, {
    users: [
      { id: ME, nick: "Ja", password: "x", friends: FRIENDS, groups: GROUPS },
      ...FRIENDS.map((id, k) => ({ id, nick: k === 0 ? "Ola" : "Znajomy " + k, password: "x", friends: [ME] })),
    ],
    groups: Object.fromEntries(GROUPS.map((id, k) => [id, { id, name: "Grupa " + k, owner: ME, moderators: [], members: [ME] }])),
  });
  for (const file of CHAT_FILES) {
    await seedShard(store, file, [messageRecord({ id: "MSG-" + file, from: OLA, to: ME, text: "dawno", time: new Date(T0).toISOString() })]);
  }
}

// The GET requests to the repository during `ms`, run second by second with each read
// answered before the clock runs on.
async function readsDuring(page, store, ms) {
  const before = (await store.requests()).length;
  for (let run = 0; run < ms; run += 1000) {
    await page.clock.runFor(1000);
    await expect.poll(() => inModules(page, (m) => !m.repositoryWatchBusy() && !m.unreadCheckUnderWay())).toBe(true);
  }
  const requests = (await store.requests()).slice(before).filter((r) => r.path.startsWith("/repos/"));
  return { reads: requests.filter((r) => r.method === "GET").length, preflights: requests.filter((r) => r.method === "OPTIONS").length };
}

async function signedInQuiet(store, page, openApp) {
  await seedCommunity(store);
  await page.clock.install();
  await openSignedIn(openApp, ME, "x");
  await pauseTimers(page);
  // The first reads after sign-in: the listing, then every shard of the user's conversations;
  // and the sign-in's own save, whose write brings a listing at once.
  await expect.poll(() => inModules(page, (m) => m.unreadChecksEnded() > 0 && m.accountActionsPending() === 0)).toBe(true);
  await readsDuring(page, store, 1000);
}

test("a quiet community costs at most 15 reads a minute on the profile, 62 with a conversation open and 3 while hidden", async ({ store, page, openApp }) => {
  test.setTimeout(120_000);
  await signedInQuiet(store, page, openApp);
  const profile = await readsDuring(page, store, 60_000);
  expect(profile.reads).toBeGreaterThanOrEqual(12);
  expect(profile.reads).toBeLessThanOrEqual(15);

  await openConversation(page, "Ola");
  await readsDuring(page, store, 2000);
  const conversation = await readsDuring(page, store, 60_000);
  expect(conversation.reads).toBeGreaterThanOrEqual(55);
  expect(conversation.reads).toBeLessThanOrEqual(62);

  await setWindowHidden(page, true);
  await readsDuring(page, store, 1000);
  const hidden = await readsDuring(page, store, 60_000);
  expect(hidden.reads).toBeGreaterThanOrEqual(1);
  expect(hidden.reads).toBeLessThanOrEqual(3);

  // Shown again: a read at once, though a window in sight reads only every 4 s otherwise.
  while ((await readsDuring(page, store, 1000)).reads === 0);
  await setWindowHidden(page, false);
  expect((await readsDuring(page, store, 1000)).reads).toBeGreaterThan(0);
});

test("another person's message shows in the open conversation at the next second, and marks another conversation within 7 s", async ({ store, page, openApp }) => {
  await signedInQuiet(store, page, openApp);
  await openConversation(page, "Ola");
  await readsDuring(page, store, 2000);
  const dm = shardFor("user", ME, OLA);
  await seedShard(store, dm, [...(await storedShard(store, dm)), messageRecord({ id: "MSG-NEW", from: OLA, to: ME, text: "hej", time: new Date(T0 + 60_000).toISOString() })]);
  await readsDuring(page, store, 1000);
  await expect(page.locator("#chatMessages .bubble").last()).toHaveText(/^hej/);

  // The profile view: another friend's message is marked within 7 s.
  await page.getByRole("button", { name: "Profil" }).click();
  const other = shardFor("user", ME, FRIENDS[3]);
  await seedShard(store, other, [...(await storedShard(store, other)), messageRecord({ id: "MSG-NEW2", from: FRIENDS[3], to: ME, text: "halo", time: new Date(T0 + 60_000).toISOString() })]);
  await readsDuring(page, store, 7000);
  await expect(page.locator("#chatFriendsList .list-item", { hasText: "Znajomy 3" })).toContainText("(1 nowe)");
});

const SECONDARY_LIMIT = "You have exceeded a secondary rate limit. Please wait a few minutes before you try again.";

test("a refusal by the limits pauses every read for its retry-after and says so; a send waits and is stored once", async ({ store, page, openApp }) => {
  await signedInQuiet(store, page, openApp);
  await openConversation(page, "Ola");
  await readsDuring(page, store, 2000);
  const listing = store.contentsPath("");
  await store.inject({ method: "GET", path: listing, status: 403, headers: { "retry-after": "30" } });
  await readsDuring(page, store, 1000);
  await expect(page.locator("#chatStatus")).toHaveText(/^Przekroczono limit zapytań do repozytorium – kolejna próba o \d\d:\d\d:\d\d\.$/);
  expect((await readsDuring(page, store, 28_000)).reads).toBe(0);

  // A send during the pause waits for it, then is stored once.
  await recordStatusTexts(page, "chatStatus");
  await page.locator("#chatText").fill("po przerwie");
  await page.getByRole("button", { name: "Wyślij tekst" }).click();
  expect((await readsDuring(page, store, 1000)).reads).toBe(0);
  await readsDuring(page, store, 3000);
  await expect.poll(() => recordedStatusTexts(page)).toContain("Wiadomość wysłana.");
  const stored = (await storedShard(store, shardFor("user", ME, OLA))).filter((r) => r.text === "po przerwie");
  expect(stored).toHaveLength(1);
});

test("an action refused by the limits shows when it tries again and succeeds then; a refusal of another kind stays an error", async ({ store, page, openApp }) => {
  await signedInQuiet(store, page, openApp);
  await openConversation(page, "Ola");
  const dmPath = store.contentsPath(shardFor("user", ME, OLA));
  await store.inject({ method: "PUT", path: dmPath, status: 403, headers: { "x-ratelimit-remaining": "0", "x-ratelimit-limit": "5000", "x-ratelimit-used": "5000", "x-ratelimit-reset": String(Math.floor(Date.now() / 1000) + 5) } });
  await recordStatusTexts(page, "chatStatus");
  await page.locator("#chatText").fill("raz");
  await page.getByRole("button", { name: "Wyślij tekst" }).click();
  await expect.poll(() => recordedStatusTexts(page)).toContainEqual(expect.stringMatching(/^Przekroczono limit zapytań do repozytorium – kolejna próba o /));
  await readsDuring(page, store, 8000);
  await expect.poll(() => recordedStatusTexts(page)).toContain("Wiadomość wysłana.");
  expect((await storedShard(store, shardFor("user", ME, OLA))).filter((r) => r.text === "raz")).toHaveLength(1);

  // A 403 that is no limit (a token without the right to write) is the write's error at once.
  await store.inject({ method: "PUT", path: dmPath, status: 403 });
  await page.locator("#chatText").fill("dwa");
  await page.getByRole("button", { name: "Wyślij tekst" }).click();
  await expect(page.locator("#chatStatus")).toHaveText("Błąd zapisu wiadomości: Błąd zapisu czatu GitHub (403).");
  expect((await storedShard(store, shardFor("user", ME, OLA))).filter((r) => r.text === "dwa")).toHaveLength(0);
});

test("waits asked for by the limit headers are bounded, and missing or garbled headers are ignored", async ({ page, openApp }) => {
  await openApp();
  const waits = await inModules(page, (m) => {
    const rate = (headers) => m.rateOfAnswer(new Response(null, { status: 403, headers }));
    const now = 1_000_000_000_000;
    return [
      { "retry-after": "30" }, { "retry-after": "0" }, { "retry-after": "999999" }, { "retry-after": "abc" },
      { "retry-after": "-5" }, { "retry-after": "1e3" }, {},
      { "x-ratelimit-remaining": "0", "x-ratelimit-reset": String(now / 1000 + 120) },
      { "x-ratelimit-remaining": "0", "x-ratelimit-reset": String(now / 1000 + 86400) },
      { "x-ratelimit-remaining": "0", "x-ratelimit-reset": "soon" },
    ].map((headers) => m.limitWaitMs(rate(headers), now) / 1000);
  });
  expect(waits).toEqual([30, 1, 600, 60, 60, 60, 60, 120, 600, 60]);
  // Only refusals about a limit pause the page.
  const kinds = await inModules(page, (m) => {
    const refusal = (status, headers, message) => m.isRateLimitRefusal(status, m.rateOfAnswer(new Response(null, { status, headers })), message);
    return [
      refusal(429, {}, ""), refusal(403, { "retry-after": "5" }, ""), refusal(403, { "x-ratelimit-remaining": "0" }, ""),
      refusal(403, {}, "API rate limit exceeded for user ID 1."), refusal(403, {}, "Resource not accessible by personal access token"),
      refusal(401, { "retry-after": "5" }, "Bad credentials"), refusal(403, { "x-ratelimit-remaining": "12" }, ""),
    ];
  });
  expect(kinds).toEqual([true, true, true, true, false, false, false]);
});

test("a listing that is not a list of entries with a text sha changes nothing the page holds", async ({ store, page, openApp }) => {
  await signedInQuiet(store, page, openApp);
  await openConversation(page, "Ola");
  await readsDuring(page, store, 2000);
  const drawn = await page.locator("#chatMessages .msg").count();
  for (const body of ['{"message":"nie lista"}', "[1, 2]", '[{"name":"kwverify.json","sha":42}]', '[{"name":"kwverify.json"}]', "nie json"]) {
    await page.route("**/contents/", (route) => route.fulfill({ status: 200, contentType: "application/json", body, headers: { ETag: '"x' + body.length + '"' } }));
    const { reads } = await readsDuring(page, store, 3000);
    expect(reads).toBe(0); // every listing answered by the route: nothing else read
    await page.unroute("**/contents/");
  }
  await expect(page.locator("#chatMessages .msg")).toHaveCount(drawn);
  expect(await inModules(page, (m) => m.heldAccountDoc() !== null && m.chatLoaded[m.openConversationFile()])).toBe(true);
});

test("a GIF added by another person reaches a page whose GIF panel is open, and one opened later", async ({ store, page, openApp }) => {
  await signedInQuiet(store, page, openApp);
  await openConversation(page, "Ola");
  await page.getByRole("button", { name: "GIF", exact: true }).click();
  await readsDuring(page, store, 2000);
  await expect(page.locator("#gifList .list-item")).toHaveCount(0);
  const add = async (id, title) => {
    const url = await seedGifImage(store, "gifs/" + id + ".gif");
    const current = JSON.parse((await store.readText("gifs/gifs.json")) || "[]");
    await seedCatalogue(store, [...current, gifRecord({ id, title, category: "", owner: OLA, ownerNick: "Ola", url, path: "gifs/" + id + ".gif", createdAt: new Date(T0).toISOString() })]);
  };
  await add("GIF-1", "kot");
  await readsDuring(page, store, 2000);
  await expect.poll(async () => (await listedGifs(page)).map((g) => g.text)).toEqual([expect.stringContaining("kot")]);

  // Closed: nothing is read for it; opened again, the GIF added meanwhile is there.
  await page.getByRole("button", { name: "Profil" }).click();
  await add("GIF-2", "pies");
  await readsDuring(page, store, 5000);
  await page.getByRole("button", { name: "Czat" }).click();
  await page.getByRole("button", { name: "GIF", exact: true }).click();
  await readsDuring(page, store, 1000);
  await expect.poll(async () => (await listedGifs(page)).length).toBe(2);
});

test.describe("against the store's own limits", () => {
  // A budget that a sign-in and a few reads use up, in a window of a few seconds.
  test.use({ storeArgs: ["--limit-requests-per-hour", "40", "--limit-hour-seconds", "8"] });

  test("a budget used up pauses the page until its reset, and a send made meanwhile is stored once", async ({ store, page, openApp }) => {
    test.setTimeout(60_000);
    await seedAccounts(store, TEST_SECRET_KEY, {
      users: [{ id: ME, nick: "Ja", password: "x", friends: [OLA] }, { id: OLA, nick: "Ola", password: "x", friends: [ME] }],
    });
    await openSignedIn(openApp, ME, "x");
    await openConversation(page, "Ola");
    await recordStatusTexts(page, "chatStatus");
    // Spend what is left of the window from outside, as other members would.
    const spend = async () => {
      for (;;) {
        const answer = await store.api("GET", store.contentsUrl("Chating.json"));
        if (answer.status === 403) return;
      }
    };
    await spend();
    await page.locator("#chatText").fill("na limicie");
    await page.getByRole("button", { name: "Wyślij tekst" }).click();
    await expect.poll(() => recordedStatusTexts(page), { timeout: 20_000 }).toContain("Wiadomość wysłana.");
    expect(await recordedStatusTexts(page)).toContainEqual(expect.stringMatching(/^Przekroczono limit zapytań do repozytorium – kolejna próba o /));
    expect((await storedShard(store, shardFor("user", ME, OLA))).filter((r) => r.text === "na limicie")).toHaveLength(1);
    await expect(page.locator("#chatMessages .bubble").last()).toHaveText(/^na limicie/);
  });
});

test.describe("while other members spend the same budget", () => {
  // A window of a minute whose budget a page reading the listing every second, alongside the
  // others' writes, would use up before its end.
  test.use({ storeArgs: ["--limit-requests-per-hour", "200", "--limit-hour-seconds", "60"] });

  test("the listings leave the others their part: nobody is refused, and the open conversation stays live", async ({ store, page, openApp }) => {
    test.setTimeout(180_000);
    const BOB = FRIENDS[1];
    await seedAccounts(store, TEST_SECRET_KEY, {
      users: [
        { id: ME, nick: "Ja", password: "x", friends: [OLA, BOB] },
        { id: OLA, nick: "Ola", password: "x", friends: [ME] },
        { id: BOB, nick: "Bob", password: "x", friends: [ME] },
      ],
    });
    const dm = shardFor("user", ME, OLA);
    const busy = shardFor("user", ME, BOB);
    expect(busy).not.toBe(dm);
    await seedShard(store, dm, [messageRecord({ id: "MSG-OLD", from: OLA, to: ME, text: "dawno", time: new Date(T0).toISOString() })]);
    await openSignedIn(openApp, ME, "x");
    await openConversation(page, "Ola");

    // From the start of a fresh window: every 1.35 s others write a message between two
    // strangers into a shard this person watches and read it again (three requests that cost),
    // so every listing costs the listing and that shard; the page alone would read them every
    // second.
    const limits = () => store.hook("GET", "limits");
    const reset = (await limits()).hour.reset * 1000;
    await new Promise((resolve) => setTimeout(resolve, Math.max(0, reset - Date.now()) + 500));
    const records = [];
    const windowEnd = Date.now() + 58_000;
    let delivered = null;
    while (Date.now() < windowEnd) {
      const started = Date.now();
      records.push(messageRecord({ id: "MSG-B" + records.length, from: "PLX-999998", to: "PLX-999999", text: "obcy", time: new Date(T0).toISOString() }));
      await seedShard(store, busy, records);
      await store.api("GET", store.contentsUrl(busy));
      if (delivered === null && Date.now() > windowEnd - 20_000) {
        await seedShard(store, dm, [...(await storedShard(store, dm)), messageRecord({ id: "MSG-OLA", from: OLA, to: ME, text: "wciąż na żywo", time: new Date(T0).toISOString() })]);
        delivered = Date.now();
        await expect(page.locator("#chatMessages .bubble").last()).toHaveText(/^wciąż na żywo/, { timeout: 2_000 });
      }
      await new Promise((resolve) => setTimeout(resolve, started + 1350 - Date.now()));
    }
    const state = await limits();
    expect(state.refusals.hour).toBe(0);
    // The page still read the listing all along, only less often.
    const listings = (await store.requests()).filter((r) => r.method === "GET" && /\/contents\/?$/.test(r.path) && r.status === 200);
    expect(listings.length).toBeGreaterThan(5);
  });
});
