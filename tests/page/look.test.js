const path = require("path");
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { seedAccounts, openLoaded, signIn } = require("./lib/accounts");
const { messageRecord, dialogue, seedShard, shardFor, openConversation } = require("./lib/chat");
const { TINY_GIF, gifRecord, seedCatalogue, seedGifImage } = require("./lib/gifs");
const { inModules } = require("./lib/in-page");

const DOCS_DIR = path.join(__dirname, "..", "..", "docs");

// Computed values of a few properties of one element.
function styleOf(page, selector, properties) {
  return page.locator(selector).first().evaluate((element, names) => {
    const style = getComputedStyle(element);
    return Object.fromEntries(names.map((name) => [name, style.getPropertyValue(name)]));
  }, properties);
}

// Key elements of the 2006 look, as the browser computes them.
const EXPECTED_STYLES = [
  ["body", { "margin-top": "0px", "background-color": "rgb(44, 94, 155)", "font-size": "12px", color: "rgb(0, 0, 0)" }],
  ["#wrapper", { width: "900px", "margin-top": "20px", "background-color": "rgb(255, 255, 255)", "border-top": "1px solid rgb(32, 66, 109)" }],
  ["#header", { "background-color": "rgb(32, 66, 109)", color: "rgb(255, 255, 255)", "font-size": "14px", "font-weight": "700", padding: "6px 10px" }],
  ["#subheader", { "background-color": "rgb(227, 232, 245)", "font-size": "11px", padding: "4px 10px" }],
  [".panel", { "border-top": "1px solid rgb(159, 180, 217)", "background-color": "rgb(245, 247, 255)", padding: "6px", "margin-bottom": "8px" }],
  [".panel h3", { margin: "0px 0px 4px", "font-size": "12px", "background-color": "rgb(211, 220, 245)", "border-bottom": "1px solid rgb(159, 180, 217)" }],
  ["#loginPass", { "border-top": "1px solid rgb(160, 160, 160)", "font-size": "11px", padding: "2px 3px" }],
  ["#loginBtn", { "font-size": "11px", padding: "3px 8px", "margin-top": "4px", cursor: "pointer" }],
  ["#tabRegisterBtn", { width: "120px", margin: "4px 6px 0px" }],
  ["#authVerifyPanel label", { display: "block", "font-size": "11px", "margin-top": "3px" }],
  ["#footer", { "background-color": "rgb(240, 240, 240)", "text-align": "center", "font-size": "10px", "border-top": "1px solid rgb(204, 204, 204)" }],
  ["#sidebar", { width: "180px", "background-color": "rgb(227, 232, 245)", "border-right": "1px solid rgb(159, 180, 217)" }],
  ["#chatMessages", { height: "220px", "overflow-y": "auto", "font-size": "11px", padding: "4px" }],
  ["#gifList", { height: "120px" }],
];

test("key elements follow the styling table", async ({ openApp }) => {
  const page = await openApp();
  expect(await page.evaluate(() => getComputedStyle(document.body).fontFamily)).toMatch(/^Verdana, Arial, sans-serif$/);
  for (const [selector, expected] of EXPECTED_STYLES) {
    expect(await styleOf(page, selector, Object.keys(expected)), selector).toEqual(expected);
  }
});

test("list items and messages take their colours, the selected item over the hover colour", async ({ openApp }) => {
  const page = await openApp();
  await inModules(page, (m) => {
    m.setShown("authArea", false);
    m.setShown("appArea", true);
    m.showView("chat");
    for (const [id, selected] of [["PLX-100001", false], ["PLX-100002", true]]) {
      const item = document.createElement("div");
      item.className = selected ? "list-item selected" : "list-item";
      item.dataset.user = id;
      item.textContent = "Ala ";
      const idSpan = document.createElement("span");
      idSpan.className = "id";
      idSpan.textContent = id;
      item.appendChild(idSpan);
      document.getElementById("chatFriendsList").appendChild(item);
    }
    for (const own of [false, true]) {
      const message = document.createElement("div");
      message.className = own ? "msg me" : "msg";
      const meta = document.createElement("div");
      meta.className = "meta";
      meta.textContent = "Ala • 12:00";
      const bubble = document.createElement("div");
      bubble.className = "bubble";
      bubble.textContent = "cześć";
      message.append(meta, bubble);
      document.getElementById("chatMessages").appendChild(message);
    }
  });
  const plain = page.locator('[data-user="PLX-100001"]');
  const selected = page.locator('[data-user="PLX-100002"]');
  const background = (locator) => locator.evaluate((element) => getComputedStyle(element).backgroundColor);

  expect(await background(plain)).toBe("rgba(0, 0, 0, 0)");
  await plain.hover();
  expect(await background(plain)).toBe("rgb(227, 232, 245)");
  await selected.hover();
  expect(await background(selected)).toBe("rgb(211, 220, 245)");
  expect(await styleOf(page, "#chatFriendsList .id", ["color", "font-size"])).toEqual({ color: "rgb(85, 85, 85)", "font-size": "10px" });

  expect(await styleOf(page, ".msg:not(.me) .bubble", ["background-color", "display", "border-radius"]))
    .toEqual({ "background-color": "rgb(227, 232, 245)", display: "inline-block", "border-radius": "3px" });
  expect(await styleOf(page, ".msg.me", ["text-align"])).toEqual({ "text-align": "right" });
  expect(await styleOf(page, ".msg.me .bubble", ["background-color", "text-align"]))
    .toEqual({ "background-color": "rgb(208, 240, 255)", "text-align": "left" });
  expect(await styleOf(page, ".meta", ["color", "font-size"])).toEqual({ color: "rgb(102, 102, 102)", "font-size": "9px" });
});

test("empty contact and group lists keep their box with a grey note", async ({ openApp }) => {
  const page = await openApp();
  await inModules(page, (m) => {
    m.setShown("authArea", false);
    m.setShown("appArea", true);
    m.showView("friends");
  });
  for (const id of ["friendsList", "blockedList", "groupsList", "chatFriendsList", "chatGroupsList"]) {
    expect(await page.locator("#" + id).evaluate((list) => {
      const note = getComputedStyle(list, "::before");
      return [note.content, note.color, note.fontSize];
    }), id).toEqual(['"(pusto)"', "rgb(136, 136, 136)", "10px"]);
  }
  expect((await page.locator("#friendsList").boundingBox()).height).toBeGreaterThan(10);
  // A list with items shows no note.
  await inModules(page, (m) => document.getElementById("friendsList").append(m.listItem("Ola", "PLX-100002", () => {})));
  expect(await page.locator("#friendsList").evaluate((list) => getComputedStyle(list, "::before").content)).toBe("none");
});

test("the GIF upload row is one line with a Polish file chooser at 1280×800", async ({ page, openApp }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await openApp();
  await inModules(page, (m) => {
    m.setShown("authArea", false);
    m.setShown("appArea", true);
    m.showView("chat");
    m.setShown("gifPanel", true);
    m.setShown("gifUploadRow", true);
  });
  await expect(page.locator("#gifFileInput")).toBeHidden();
  await expect(page.locator("#gifFileChooseBtn")).toHaveText("Wybierz plik…");
  await expect(page.locator("#gifFileName")).toHaveText("(nie wybrano pliku)");
  const controls = ["#gifFileChooseBtn", "#gifFileName", "#gifTitleInput", "#gifCategoryInput", "#gifUploadBtn"];
  const boxes = [];
  for (const selector of controls) boxes.push(await page.locator(selector).boundingBox());
  const row = await page.locator("#gifUploadRow").boundingBox();
  for (const [i, box] of boxes.entries()) {
    expect(Math.abs(box.y + box.height / 2 - (boxes[0].y + boxes[0].height / 2)), controls[i]).toBeLessThan(6);
    expect(box.x + box.width, controls[i]).toBeLessThanOrEqual(row.x + row.width);
  }
  // The button opens the hidden input's chooser; the chosen name shows beside it.
  const chooser = page.waitForEvent("filechooser");
  await page.locator("#gifFileChooseBtn").click();
  await (await chooser).setFiles({ name: "taniec-kota-na-urodzinach-babci.gif", mimeType: "image/gif", buffer: TINY_GIF });
  await expect(page.locator("#gifFileName")).toHaveText("taniec-kota-na-urodzinach-babci.gif");
  expect((await page.locator("#gifFileName").boundingBox()).y).toBeCloseTo(boxes[1].y, 0);
});

test("long words, addresses, nicks and group names wrap: nothing scrolls sideways", async ({ store, page, openApp }) => {
  const ALA = "PLX-100001";
  const OLA = "PLX-100002";
  const GROUP = "GRP-100001";
  const LONG_NICK = "Ola" + "ł".repeat(120);
  const LONG_NAME = "Grupa" + "x".repeat(150);
  const LONG_WORD = "a".repeat(300);
  const LONG_ADDRESS = "https://example.pl/" + "sciezka/".repeat(40) + "?q=" + "1".repeat(80);
  await seedAccounts(store, TEST_SECRET_KEY, {
    users: [
      { id: ALA, nick: "Ala", password: "x", friends: [OLA], blockedUsers: [OLA], groups: [GROUP] },
      { id: OLA, nick: LONG_NICK, password: "x", friends: [ALA], groups: [GROUP] },
    ],
    groups: { [GROUP]: { id: GROUP, name: LONG_NAME, owner: ALA, moderators: [], members: [ALA, OLA] } },
  });
  const at = (i) => new Date(Date.UTC(2024, 0, 1, 0, 0, i)).toISOString();
  await seedShard(store, shardFor("user", ALA, OLA), [
    messageRecord({ id: "MSG-1", from: OLA, to: ALA, text: LONG_WORD, time: at(1) }),
    messageRecord({ id: "MSG-2", from: ALA, to: OLA, text: "zobacz " + LONG_ADDRESS, time: at(2) }),
    messageRecord({ id: "MSG-3", from: OLA, to: ALA, type: "file", text: "[Wysłano plik]", fileName: LONG_WORD + ".txt", fileUrl: LONG_ADDRESS, time: at(3) }),
  ]);
  await seedCatalogue(store, [gifRecord({ id: "GIF-1", title: LONG_WORD, category: LONG_WORD, owner: OLA, ownerNick: LONG_NICK, url: LONG_ADDRESS })]);
  await page.setViewportSize({ width: 1280, height: 800 });
  await openLoaded(openApp);
  await signIn(page, ALA, "x");
  const sideways = (ids) => page.evaluate((ids) => ids.filter((id) => {
    const element = document.getElementById(id);
    return element.scrollWidth > element.clientWidth;
  }), ids);

  await openConversation(page, LONG_NICK.slice(0, 10));
  await expect(page.locator("#chatMessages .msg")).toHaveCount(3);
  await page.getByRole("button", { name: "GIF", exact: true }).click();
  await page.locator("#gifList .list-item").click();
  expect(await sideways(["chatMessages", "chatFriendsList", "chatGroupsList", "chatTargetLabel", "gifList", "gifInfo", "sidebarUserInfo", "wrapper"])).toEqual([]);
  // Every bubble and header keeps inside the message area, the long word broken in its bubble.
  const area = await page.locator("#chatMessages").boundingBox();
  for (const box of await page.locator("#chatMessages .bubble, #chatMessages .meta").evaluateAll((elements) => elements.map((e) => e.getBoundingClientRect().toJSON()))) {
    expect(box.right).toBeLessThanOrEqual(area.x + area.width);
  }
  expect((await page.locator("#chatMessages .bubble").first().boundingBox()).height).toBeGreaterThan(30);

  await page.getByRole("button", { name: "Znajomi / Blokowani" }).click();
  expect(await sideways(["friendsList", "blockedList", "wrapper"])).toEqual([]);
  await page.getByRole("button", { name: "Grupy" }).click();
  await page.locator("#groupsList .list-item").click();
  await expect(page.locator("#groupDetails")).toContainText(LONG_NAME);
  expect(await sideways(["groupsList", "groupDetails", "viewGroups", "wrapper"])).toEqual([]);
  expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth)).toBe(true);
});

// Pictures of every view at 1280×800 for the README and for checking the look by eye; they are
// written only when asked for.
test("screenshots of every view", async ({ store, page, openApp }) => {
  test.skip(process.env.UPDATE_SCREENSHOTS !== "1", "set UPDATE_SCREENSHOTS=1 to write docs/<view>.png");
  const ALA = "PLX-100001";
  const OLA = "PLX-100002";
  const ELA = "PLX-100003";
  const GROUP = "GRP-100001";
  await seedAccounts(store, TEST_SECRET_KEY, {
    users: [
      { id: ALA, nick: "Ala", email: "ala@example.com", birth: "1990-05-17", password: "x", friends: [OLA, ELA], groups: [GROUP], ownedGroups: [GROUP] },
      { id: OLA, nick: "Ola", password: "x", friends: [ALA], groups: [GROUP] },
      { id: ELA, nick: "Ela", password: "x", friends: [ALA] },
    ],
    groups: { [GROUP]: { id: GROUP, name: "Paczka z podwórka", owner: ALA, moderators: [OLA], members: [ALA, OLA] } },
  });
  const start = Date.now() - 3_600_000;
  await seedShard(store, shardFor("user", ALA, OLA), dialogue(ALA, OLA, 6, start).map((msg, i) => ({
    ...msg, text: ["Cześć! Co słychać?", "Wszystko dobrze, a u Ciebie?", "Też dobrze :)", "Idziemy jutro do kina?", "Jasne, o której?", "O 18:00 pod kinem."][i],
  })));
  await seedShard(store, shardFor("user", ALA, ELA), [messageRecord({ id: "MSG-E1", from: ELA, to: ALA, text: "Hej, odezwij się!", time: new Date(start).toISOString() })]);
  const url = await seedGifImage(store, "gifs/kot.gif");
  await seedCatalogue(store, [
    gifRecord({ id: "GIF-1", title: "Tańczący kot", category: "zwierzęta", owner: OLA, ownerNick: "Ola", url, path: "gifs/kot.gif", createdAt: new Date(start).toISOString() }),
    gifRecord({ id: "GIF-2", title: "Sto lat!", category: "urodziny", owner: ALA, ownerNick: "Ala", url, path: "gifs/kot.gif", createdAt: new Date(start).toISOString() }),
  ]);
  await page.setViewportSize({ width: 1280, height: 800 });
  const shoot = async (view) => {
    await page.mouse.move(0, 0); // no button under the pointer
    await page.screenshot({ path: path.join(DOCS_DIR, view + ".png"), animations: "disabled" });
  };

  await openLoaded(openApp);
  await shoot("sign-in");
  await signIn(page, ALA, "x");
  await shoot("profile");
  await page.getByRole("button", { name: "Znajomi / Blokowani" }).click();
  await shoot("friends");
  await page.getByRole("button", { name: "Grupy" }).click();
  await page.locator("#groupsList .list-item").click();
  await expect(page.locator("#groupDetails")).toContainText("Paczka z podwórka");
  await shoot("groups");
  await openConversation(page, "Ola");
  await expect(page.locator("#chatMessages .msg")).toHaveCount(6);
  await expect(page.locator("#chatFriendsList")).toContainText("(1 nowe)");
  await page.getByRole("button", { name: "GIF", exact: true }).click();
  await page.getByRole("button", { name: "+ Dodaj GIF" }).click();
  await expect(page.locator("#gifList .list-item")).toHaveCount(2);
  await page.locator("#chatText").fill("Do zobaczenia!");
  await page.evaluate(() => {
    document.activeElement.blur();
    window.scrollTo(0, 0);
  });
  await shoot("chat");
});
