// The conversation view: labels, which messages are drawn and in what order, what each message
// shows, the scroll rules of the timer's redraws, redraws that complete out of order, the
// appended blocks of a shard that gained messages, and messages without a time or an author,
// drawn, notified and reported like any other.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { seedAccounts, storedAccounts, openSignedIn } = require("./lib/accounts");
const { messageRecord, dialogue, seedShard, shardFor, openConversation, drawnMessages, pauseTimers, stopUnreadChecksAfterFirst } = require("./lib/chat");
const { clickAndAnswer } = require("./lib/forms");
const { inModules } = require("./lib/in-page");

const ME = "PLX-100001";
const OLA = "PLX-100002";
const EWA = "PLX-100003";
const GROUP = "GRP-100001";
const ACCOUNTS = {
  users: [
    { id: ME, nick: "Ala", password: "x", friends: [OLA, EWA], groups: [GROUP] },
    { id: OLA, nick: "Ola", password: "x", friends: [ME], groups: [GROUP] },
    { id: EWA, nick: "Ewa", password: "x", friends: [ME], banned: true },
  ],
  groups: { [GROUP]: { id: GROUP, name: "Paczka", owner: ME, moderators: [], members: [ME, OLA] } },
};
const DM_SHARD = shardFor("user", ME, OLA);
const T0 = Date.UTC(2024, 2, 3, 4, 5, 6);
const at = (seconds) => new Date(T0 + seconds * 1000).toISOString();

async function signedIn(store, openApp) {
  await seedAccounts(store, TEST_SECRET_KEY, ACCOUNTS);
  return openSignedIn(openApp, ME, "x");
}

function localTime(page, iso) {
  return page.evaluate((iso) => new Date(iso).toLocaleString(), iso);
}

async function labelOf(page) {
  return page.locator("#chatTargetLabel").evaluate((label) => ({ text: label.textContent, bold: Array.from(label.querySelectorAll("b"), (b) => b.textContent) }));
}

test("labels name the open conversation, and only its messages are drawn, oldest first", async ({ store, openApp }) => {
  const fromOla = (id, time, text) => messageRecord({ id, from: OLA, to: ME, text, time });
  const stored = [
    fromOla("MSG-2", at(2), "druga"),
    messageRecord({ id: "MSG-1", from: ME, to: OLA, text: "pierwsza", time: at(1) }),
    fromOla("MSG-3", at(2), "tyle samo"),
    fromOla("MSG-4", "wczoraj", "bez daty"),
    fromOla("MSG-5", at(0), "najstarsza"),
    fromOla("MSG-6", "później", "też bez daty"),
    messageRecord({ id: "MSG-G", from: OLA, group: GROUP, text: "w grupie", time: at(0) }),
    messageRecord({ id: "MSG-X", from: OLA, to: EWA, text: "do Ewy", time: at(0) }),
    42, null, "tekst", [ME, OLA], { id: "MSG-7", from: OLA, to: ME, text: "bez czasu" }, { id: "MSG-8", to: ME, time: at(0) },
    fromOla("MSG-9", null, "czas null"),
  ];
  await seedShard(store, DM_SHARD, stored);
  // Group messages without an author are drawn with an empty one.
  await seedShard(store, shardFor("group", ME, GROUP), [
    { id: "MSG-G3", group: GROUP, text: "bez autora i czasu" },
    messageRecord({ id: "MSG-G2", from: null, group: GROUP, text: "autor null", time: at(1) }),
    messageRecord({ id: "MSG-G", from: OLA, group: GROUP, text: "w grupie", time: at(0) }),
  ]);
  const page = await signedIn(store, openApp);
  await stopUnreadChecksAfterFirst(page);
  await store.reset();

  // Nothing chosen yet: the label says so and nothing is read.
  await page.getByRole("button", { name: "Czat" }).click();
  await inModules(page, (m) => m.refreshChatView(true));
  expect(await labelOf(page)).toEqual({ text: "(nie wybrano)", bold: [] });
  expect((await store.requests()).length).toBe(0);

  await openConversation(page, "Ola");
  expect(await labelOf(page)).toEqual({ text: "Czat z: Ola [PLX-100002]", bold: ["Ola [PLX-100002]"] });
  await expect(page.locator("#chatMessages .msg")).toHaveCount(8);
  const other = (id, text, time) => ({ className: "msg", text, meta: `[${time}] Ola (${OLA}) ➜ Ala (${ME})`, id });
  const expected = [
    other("MSG-5", "najstarsza", await localTime(page, at(0))),
    { className: "msg me", text: "pierwsza", meta: `[${await localTime(page, at(1))}] Ala (${ME}) ➜ Ola (${OLA})` },
    other("MSG-2", "druga", await localTime(page, at(2))),
    other("MSG-3", "tyle samo", await localTime(page, at(2))),
    other("MSG-4", "bez daty", "wczoraj"),
    other("MSG-6", "też bez daty", "później"),
    { className: "msg", text: "bez czasu", meta: `Ola (${OLA}) ➜ Ala (${ME})` },
    { className: "msg", text: "czas null", meta: `Ola (${OLA}) ➜ Ala (${ME})` },
  ];
  const drawn = await drawnMessages(page);
  expect(drawn.map(({ className, text, meta }) => ({ className, text, meta }))).toEqual(expected.map(({ className, text, meta }) => ({ className, text, meta })));
  // Other users' messages carry the report link; own ones do not.
  expect(drawn.map((m) => m.links)).toEqual(expected.map((m) => (m.className === "msg me" ? [] : ["Zgłoś wiadomość|#||"])));
  // The elements that are not drawable stay stored.
  expect(JSON.parse(await store.readText(DM_SHARD))).toEqual(stored);

  await openConversation(page, "Ewa");
  expect(await labelOf(page)).toEqual({ text: "Czat z: Ewa (ZBANOWANY) [PLX-100003]", bold: ["Ewa (ZBANOWANY) [PLX-100003]"] });
  await openConversation(page, "Paczka");
  expect(await labelOf(page)).toEqual({ text: "Grupa: Paczka [GRP-100001]", bold: ["Paczka [GRP-100001]"] });
  await expect(page.locator("#chatMessages .meta")).toHaveText([
    `[${await localTime(page, at(0))}] Ola (${OLA}) ➜ Paczka (${GROUP})`, `[${await localTime(page, at(1))}]  ➜ Paczka (${GROUP})`, ` ➜ Paczka (${GROUP})`,
  ]);
  await expect(page.locator("#chatMessages .report a")).toHaveCount(3);

  // A partner or group gone from the account document: its label, an empty area, no read.
  await store.reset();
  for (const [type, id, label] of [["user", "PLX-199999", "(nie znaleziono rozmówcy)"], ["group", "GRP-199999", "(nie znaleziono grupy)"]]) {
    await openConversation(page, "Ola");
    await expect(page.locator("#chatMessages .msg")).toHaveCount(8);
    await inModules(page, (m, [type, id]) => { m.setChatTarget(type, id); return m.refreshChatView(true); }, [type, id]);
    expect(await labelOf(page)).toEqual({ text: label, bold: [] });
    await expect(page.locator("#chatMessages > *")).toHaveCount(0);
  }
  // Without a record for the signed-in user nothing changes.
  await openConversation(page, "Ola");
  await expect(page.locator("#chatMessages .msg")).toHaveCount(8);
  await inModules(page, (m) => { m.beginSession("PLX-GONE"); return m.refreshChatView(true); });
  expect(await labelOf(page)).toEqual({ text: "Czat z: Ola [PLX-100002]", bold: ["Ola [PLX-100002]"] });
  await expect(page.locator("#chatMessages .msg")).toHaveCount(8);
  const reads = (await store.requests()).filter((r) => r.method === "GET" && r.path.includes("GRP-199999"));
  expect(reads).toEqual([]);
});

test("each message type shows its text; http and https addresses become links, the file host's GIFs images", async ({ store, openApp }) => {
  const OWN_GIF = `${store.apiRoot}/raw/${store.owner}/${store.name}/main/gifs/g.gif`;
  const MARKUP = '<b>gruby</b><img src="x" onerror="alert(1)"><script>alert(2)</script>';
  const CASES = [
    [{ type: "text", text: MARKUP }, MARKUP, [], []],
    [{ type: "photo", text: "[Wysłano zdjęcie]", fileName: "wakacje nad morzem.jpg", fileUrl: "https://example.pl/u/a.jpg" }, "[Wysłano zdjęcie] wakacje nad morzem.jpg", [], ["https://example.pl/u/a.jpg"]],
    [{ type: "voice", text: "[Wysłano nagranie głosowe]", fileName: "", fileUrl: "http://example.pl/v.ogg" }, "[Wysłano nagranie głosowe]", [], ["http://example.pl/v.ogg"]],
    [{ type: "gif", text: "[GIF] stary", fileName: "kot <i>", fileUrl: OWN_GIF }, "[GIF] kot <i>", [OWN_GIF], [OWN_GIF]],
    [{ type: "gif", text: "[GIF] obcy", fileName: "obcy", fileUrl: "https://example.pl/g.gif" }, "[GIF] obcy", [], ["https://example.pl/g.gif"]],
    [{ type: "gif", text: "[GIF] ", fileName: null, fileUrl: "javascript:alert(3)" }, "[GIF] ", [], []],
    [{ type: "call", text: "[Rozpoczęto połączenie]", fileUrl: "https://example.pl/c" }, "[Rozpoczęto połączenie]", [], ["https://example.pl/c"]],
    [{ type: "file", text: "[Wysłano plik]", fileName: "a.txt", fileUrl: "JavaScript:alert(4)" }, "[Wysłano plik] a.txt", [], []],
    [{ type: "file", text: "[Wysłano plik]", fileName: "b.txt", fileUrl: "data:text/html,<script>alert(5)</script>" }, "[Wysłano plik] b.txt", [], []],
    [{ type: "photo", text: "[Wysłano zdjęcie]", fileName: "c.png", fileUrl: "/uploads/c.png" }, "[Wysłano zdjęcie] c.png", [], []],
    [{ type: "naklejka", text: "coś", fileName: "n.png", fileUrl: 7 }, "coś", [], []],
    [{ type: "text", text: undefined }, "", [], []],
  ];
  await seedShard(store, DM_SHARD, CASES.map(([fields], i) => ({ ...messageRecord({ id: `MSG-${i}`, from: OLA, to: ME, time: at(i) }), ...fields })));
  const page = await signedIn(store, openApp);
  await openConversation(page, "Ola");
  await expect(page.locator("#chatMessages .msg")).toHaveCount(CASES.length);
  const drawn = await drawnMessages(page);
  CASES.forEach(([fields, text, images, links], i) => {
    expect(drawn[i].text, fields.type).toBe(text);
    expect(drawn[i].images, fields.type).toEqual(images);
    expect(drawn[i].links, fields.type).toEqual([...links.map((url) => `Pobierz / podgląd|${url}|_blank|noopener noreferrer`), "Zgłoś wiadomość|#||"]);
  });
  // The page's own markup only: line breaks, the GIF image, links and the report block.
  expect(new Set(drawn.flatMap((m) => m.elements.split(" ")))).toEqual(new Set(["br", "img", "a", "div"]));
  const gifBox = await page.locator("#chatMessages img").evaluate((img) => {
    const style = getComputedStyle(img);
    return [style.display, style.maxWidth, style.maxHeight, style.marginTop];
  });
  expect(gifBox).toEqual(["block", "160px", "160px", "2px"]);
});

test("timer redraws keep a reader's scroll offset and follow one at the end", async ({ store, page, openApp }) => {
  await page.clock.install();
  await seedShard(store, DM_SHARD, dialogue(ME, OLA, 40, T0));
  await signedIn(store, openApp);
  await pauseTimers(page);
  await openConversation(page, "Ola");
  const area = page.locator("#chatMessages");
  await expect(area.locator(".msg")).toHaveCount(40);
  const scroll = () => area.evaluate((el) => ({ top: el.scrollTop, end: el.scrollHeight - el.clientHeight }));
  const atEnd = await scroll();
  expect(atEnd.top).toBe(atEnd.end); // choosing a conversation jumps to the end

  let count = 40;
  const tickWithNewMessage = async () => {
    count += 1;
    await seedShard(store, DM_SHARD, dialogue(ME, OLA, count, T0));
    await page.clock.runFor(1000);
    await expect(area.locator(".msg")).toHaveCount(count);
  };
  // Scrolled up 5 px or more: the offset stays.
  for (const up of [200, 5]) {
    await area.evaluate((el, up) => { el.scrollTop = el.scrollHeight - el.clientHeight - up; }, up);
    const before = await scroll();
    await tickWithNewMessage();
    expect((await scroll()).top).toBe(before.top);
  }
  // Less than 5 px from the end: follows to the new end.
  await area.evaluate((el) => { el.scrollTop = el.scrollHeight - el.clientHeight - 4; });
  await tickWithNewMessage();
  const followed = await scroll();
  expect(followed.top).toBe(followed.end);
  // An unchanged tick leaves the offset too; a redraw that is not forced goes to the end.
  await area.evaluate((el) => { el.scrollTop = 100; });
  await page.clock.runFor(1000);
  await expect.poll(() => inModules(page, (m) => m.chatDrawn.serial === m.chatRedrawsStarted)).toBe(true);
  expect((await scroll()).top).toBe(100);
  await inModules(page, (m) => m.refreshChatView(false));
  const jumped = await scroll();
  expect(jumped.top).toBe(jumped.end);
});

test("the view stays at its end as images load; a reader scrolled up keeps the place and is told of new messages", async ({ store, page, openApp }) => {
  await page.clock.install();
  const IMAGE_PATH = "gifs/duzy.svg";
  await store.seed(IMAGE_PATH, '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="120"><rect width="120" height="120" fill="#c33"/></svg>');
  const imageUrl = `${store.apiRoot}/raw/${store.owner}/${store.name}/main/${IMAGE_PATH}`;
  let stored = dialogue(ME, OLA, 30, T0);
  await seedShard(store, DM_SHARD, stored);
  await signedIn(store, openApp);
  await pauseTimers(page);
  await openConversation(page, "Ola");
  const area = page.locator("#chatMessages");
  const notice = page.getByRole("button", { name: "Nowe wiadomości ↓" });
  await expect(area.locator(".msg")).toHaveCount(30);
  const scroll = () => area.evaluate((el) => ({ top: el.scrollTop, end: el.scrollHeight - el.clientHeight }));
  const atEnd = async () => { const { top, end } = await scroll(); return top === end; };
  const arrive = async (record) => {
    stored = [...stored, record];
    await seedShard(store, DM_SHARD, stored);
    await page.clock.runFor(1000);
    await expect(area.locator(".msg")).toHaveCount(stored.length);
  };
  const gif = (id, seconds) => messageRecord({ id, from: OLA, to: ME, type: "gif", text: "[GIF] duży", fileName: "duży", fileUrl: imageUrl, time: at(seconds) });
  const text = (id, seconds) => messageRecord({ id, from: OLA, to: ME, text: id, time: at(seconds) });

  // A GIF whose image arrives after it is drawn: the view stays at the end once it has loaded.
  await store.inject({ method: "GET", path: new URL(imageUrl).pathname, delayMs: 700 });
  await arrive(gif("MSG-G1", 100));
  const before = await scroll();
  await expect.poll(() => area.locator("img").evaluate((img) => img.complete && img.naturalHeight)).toBe(120);
  expect((await scroll()).end).toBeGreaterThan(before.end + 100);
  await expect.poll(atEnd).toBe(true);
  await expect(notice).toBeHidden();

  // Scrolled up: new messages (and an image loading) leave the place; the notice tells of them.
  await area.evaluate((el) => { el.scrollTop = 100; });
  await arrive(text("MSG-T1", 101));
  await arrive(gif("MSG-G2", 102));
  await expect.poll(() => area.locator("img").last().evaluate((img) => img.complete && img.naturalHeight)).toBe(120);
  expect((await scroll()).top).toBe(100);
  await expect(notice).toBeVisible();
  await page.clock.runFor(1000); // a tick with nothing new keeps it
  await expect(notice).toBeVisible();
  await notice.click();
  expect(await atEnd()).toBe(true);
  await expect(notice).toBeHidden();

  // Scrolling down by hand to the end puts the notice away too, and the view follows again.
  await area.evaluate((el) => { el.scrollTop = 0; });
  await arrive(text("MSG-T2", 103));
  await expect(notice).toBeVisible();
  await area.evaluate((el) => { el.scrollTop = el.scrollHeight; });
  await expect(notice).toBeHidden();
  await arrive(text("MSG-T3", 104));
  expect(await atEnd()).toBe(true);
});

test("a redraw that completes late never draws over a newer one or under another conversation's label", async ({ store, page, openApp }) => {
  await page.clock.install();
  const groupShard = shardFor("group", ME, GROUP);
  expect(groupShard).not.toBe(DM_SHARD);
  await seedShard(store, DM_SHARD, [messageRecord({ id: "MSG-D", from: OLA, to: ME, text: "z Olą", time: at(0) })]);
  await seedShard(store, groupShard, [messageRecord({ id: "MSG-G", from: OLA, group: GROUP, text: "w grupie", time: at(0) })]);
  // The unread checks at sign-in fail to read the direct conversation, and so does its first opening.
  await store.inject({ method: "GET", path: store.contentsPath(DM_SHARD), status: 500, count: 100 });
  await signedIn(store, openApp);
  await pauseTimers(page); // no timer ticks but those a step asks for
  await stopUnreadChecksAfterFirst(page);
  await store.reset();
  await store.inject({ method: "GET", path: store.contentsPath(DM_SHARD), status: 500 });
  const texts = () => page.locator("#chatMessages .bubble").evaluateAll((bubbles) => bubbles.map((b) => b.firstChild.textContent));

  // Choosing in the chat lists of the chat view shown (showing it again would read the open
  // conversation's shard when the page holds none).
  const choose = (label) => page.locator("#chatSidebar .list-item", { hasText: label }).click();

  // A failed first read of a newly chosen conversation empties the area, with the failure shown.
  await openConversation(page, "Paczka");
  await expect.poll(texts).toEqual(["w grupie"]);
  await choose("Ola");
  await expect(page.locator("#chatStatus")).toHaveText("Błąd ładowania historii czatu: Błąd GitHub (500) przy odczycie czatu.");
  expect(await texts()).toEqual([]);

  // The direct conversation's read is slow; the group, chosen after it, is drawn first and stays.
  await choose("Paczka");
  await store.inject({ method: "GET", path: store.contentsPath(DM_SHARD), delayMs: 1500 });
  await choose("Ola");
  await choose("Paczka");
  await expect.poll(texts).toEqual(["w grupie"]);
  await expect.poll(() => inModules(page, (m, shard) => m.chatLoaded[shard] === true, DM_SHARD)).toBe(true);
  expect(await texts()).toEqual(["w grupie"]);
  expect((await labelOf(page)).bold).toEqual(["Paczka [GRP-100001]"]);

  // A failed read of the conversation already shown leaves its messages: another client stored
  // a message, and the timer's read of it fails.
  await choose("Ola");
  await expect.poll(texts).toEqual(["z Olą"]);
  await seedShard(store, DM_SHARD, [
    messageRecord({ id: "MSG-D", from: OLA, to: ME, text: "z Olą", time: at(0) }),
    messageRecord({ id: "MSG-D2", from: OLA, to: ME, text: "jeszcze", time: at(1) }),
  ]);
  await store.inject({ method: "GET", path: store.contentsPath(DM_SHARD), status: 503 });
  await page.clock.runFor(1000);
  await expect(page.locator("#chatStatus")).toHaveText("Błąd ładowania historii czatu: Błąd GitHub (503) przy odczycie czatu.");
  await expect(page.locator("#chatStatus")).toHaveClass(/error/);
  expect(await texts()).toEqual(["z Olą"]);
});

test("a redraw from the held list that completes while a read is on its way never leaves the read's messages undrawn", async ({ store, page, openApp }) => {
  await page.clock.install();
  await seedShard(store, DM_SHARD, dialogue(ME, OLA, 1, T0));
  await signedIn(store, openApp);
  await pauseTimers(page); // only the redraws below
  await stopUnreadChecksAfterFirst(page);
  await openConversation(page, "Ola");
  await expect(page.locator("#chatMessages .msg")).toHaveCount(1);
  await seedShard(store, DM_SHARD, dialogue(ME, OLA, 2, T0));
  // A read of the shard that takes its time, and a redraw from the held list meanwhile, which
  // completes first and is the newer one.
  await store.inject({ method: "GET", path: store.contentsPath(DM_SHARD), delayMs: 800 });
  await inModules(page, (m) => {
    m.refreshChatView(true);
    m.refreshChatView(false);
  });
  await expect(page.locator("#chatMessages .msg")).toHaveCount(2);
});

test("reads slower than the timer still bring new messages", async ({ store, openApp }) => {
  await seedShard(store, DM_SHARD, dialogue(ME, OLA, 2, T0));
  const page = await signedIn(store, openApp);
  await openConversation(page, "Ola");
  await expect(page.locator("#chatMessages .msg")).toHaveCount(2);
  await store.inject({ method: "GET", path: store.contentsPath(DM_SHARD), delayMs: 1500, count: 20 });
  await seedShard(store, DM_SHARD, dialogue(ME, OLA, 3, T0));
  await expect(page.locator("#chatMessages .msg")).toHaveCount(3, { timeout: 8000 });
});

test("blocks appended for new messages equal a full redraw", async ({ store, page, openApp }) => {
  await page.clock.install();
  let stored = dialogue(ME, OLA, 6, T0);
  await seedShard(store, DM_SHARD, stored);
  await signedIn(store, openApp);
  await pauseTimers(page);
  await openConversation(page, "Ola");
  await expect(page.locator("#chatMessages .msg")).toHaveCount(6);
  const fullRedraw = () => inModules(page, (m, shard) => {
    const area = document.createElement("div");
    m.drawMessagesAnew(area, m.openConversationMessages(m.chatData[shard]));
    return area.innerHTML;
  }, DM_SHARD);

  // Each step: the records another client appends, and whether the blocks drawn before stay.
  const STEPS = [
    // later messages: appended
    [[messageRecord({ id: "MSG-A", from: OLA, to: ME, text: "nowa", time: at(60) }), messageRecord({ id: "MSG-B", from: ME, to: OLA, text: "moja", time: at(61) })], true],
    // another conversation only: nothing to draw
    [[messageRecord({ id: "MSG-C", from: OLA, group: GROUP, text: "grupa", time: at(70) })], true],
    // an earlier time: drawn anew, in its place
    [[messageRecord({ id: "MSG-D", from: OLA, to: ME, text: "spóźniona", time: at(2.5) })], false],
    // undated: after all dated ones
    [[messageRecord({ id: "MSG-E", from: OLA, to: ME, text: "bez daty", time: "kiedyś" })], true],
    // dated after an undated one: drawn anew before it
    [[messageRecord({ id: "MSG-F", from: OLA, to: ME, text: "z datą", time: at(80) })], false],
  ];
  for (const [added, kept] of STEPS) {
    stored = [...stored, ...added];
    await seedShard(store, DM_SHARD, stored);
    await page.evaluate(() => {
      window.firstBlock = document.getElementById("chatMessages").firstElementChild;
    });
    const before = await page.locator("#chatMessages").innerHTML();
    await page.clock.runFor(1000);
    await expect.poll(() => inModules(page, (m, [shard, length]) => m.chatDrawn.shard === m.chatData[shard] && m.chatData[shard].length === length,
      [DM_SHARD, stored.length])).toBe(true);
    const html = await page.locator("#chatMessages").innerHTML();
    expect(html).toBe(await fullRedraw());
    if (added[0].group) expect(html).toBe(before);
    expect(await page.evaluate(() => document.getElementById("chatMessages").firstElementChild === window.firstBlock)).toBe(kept);
  }
  const order = await page.locator("#chatMessages .bubble").evaluateAll((bubbles) => bubbles.map((b) => b.firstChild.textContent));
  expect(order.indexOf("spóźniona")).toBe(3);
  expect(order.slice(-4)).toEqual(["nowa", "moja", "z datą", "bez daty"]);
});

test("a message without a time or an author is notified and can be reported", async ({ store, page, openApp, alerts }) => {
  await page.context().grantPermissions(["notifications"]);
  await page.context().addInitScript(() => {
    const Native = window.Notification;
    window.shownNotifications = [];
    window.Notification = class extends Native {
      constructor(title, options) {
        super(title, options);
        window.shownNotifications.push({ title, ...options });
      }
    };
  });
  await page.clock.install();
  const groupShard = shardFor("group", ME, GROUP);
  await seedShard(store, DM_SHARD, []);
  await seedShard(store, groupShard, []);
  await signedIn(store, openApp);
  await pauseTimers(page);

  // Each message arrives while its conversation is open: history is never notified.
  const arrivals = [
    ["Ola", DM_SHARD, { id: "MSG-T", from: OLA, to: ME, text: "bez czasu", type: "text" }],
    ["Paczka", groupShard, messageRecord({ id: "MSG-A", from: null, group: GROUP, text: "bez autora", time: at(0) })],
  ];
  for (const [label, shard, record] of arrivals) {
    const text = record.text;
    await openConversation(page, label);
    await page.clock.runFor(1000);
    await seedShard(store, shard, [record]);
    await page.clock.runFor(1000); // the timer's redraw hands the new message to the notifications
    await expect(page.locator("#chatMessages .bubble")).toHaveText([new RegExp(`^${text}`)]);
    const before = alerts.length;
    await clickAndAnswer(page, page.locator("#chatMessages .report a"));
    await expect.poll(() => alerts.slice(before)).toEqual(["Wiadomość zgłoszona do administracji."]);
  }
  expect(await page.evaluate(() => window.shownNotifications)).toEqual([
    { title: "Nowa wiadomość od Ola", body: "bez czasu" },
    { title: "Nowa wiadomość w grupie Paczka", body: "bez autora" },
  ]);
  const reports = (await storedAccounts(store))._meta.msgReports;
  expect(reports.map(({ mid, from, by, text }) => ({ mid, from, by, text }))).toEqual([
    { mid: "MSG-T", from: OLA, by: ME, text: "bez czasu" },
    { mid: "MSG-A", from: null, by: ME, text: "bez autora" },
  ]);
});
