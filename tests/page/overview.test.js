// The signed-in overview: the profile blocks, the lists with their markers and missing
// records, the highlights and selections, and the conversation redraw that ends each refresh.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { seedAccounts, openLoaded, signIn } = require("./lib/accounts");
const { inModules, waitInModules } = require("./lib/in-page");

const LISTS_NOT_COMPLETED = { friends: undefined, blockedUsers: undefined, groups: undefined, ownedGroups: undefined, moderatorGroups: undefined };

const ACCOUNTS = {
  users: [
    {
      id: "PLX-300001", nick: "Ja", email: "ja@example.pl", birth: "1990-01-02", password: "x",
      friends: ["PLX-300002", "PLX-399999", "PLX-300003", "PLX-300004"],
      blockedUsers: ["PLX-300005", "PLX-388888"],
      groups: ["GRP-100001", "GRP-999999", "GRP-100002"],
    },
    { id: "PLX-300002", nick: "<i>Ola</i>", banned: true, ...LISTS_NOT_COMPLETED },
    { id: "PLX-300003", nick: undefined, deleted: true },
    { id: "PLX-300004", nick: "Kasia" }, // its `id` member is replaced below
    { id: "PLX-300005", nick: "Zły", banned: true, ...LISTS_NOT_COMPLETED },
  ],
  groups: {
    "GRP-100001": { id: "GRP-100001", name: "Paczka", owner: "PLX-300001", moderators: [], members: ["PLX-300001"], createdAt: "2024-01-01T00:00:00.000Z" },
    "GRP-100002": { id: "GRP-100002", owner: "PLX-300001", moderators: [], members: ["PLX-300001"] },
  },
};

function itemTexts(page, listId) {
  return page.locator(`#${listId} .list-item`).allTextContents();
}

function highlighted(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll(".list-item.selected"), (item) => `${item.parentElement.id}: ${item.textContent}`));
}

async function signedIn(store, openApp, accounts = ACCOUNTS) {
  await seedAccounts(store, TEST_SECRET_KEY, accounts);
  const page = await openLoaded(openApp);
  // Records whose members differ from what registration writes.
  await inModules(page, (m) => { m.accountDoc["PLX-300004"].id = "PLX-OTHER"; });
  await signIn(page, "PLX-300001", "x");
  // The sign-in's save runs behind the profile; its redraw comes once it is stored.
  await waitInModules(page, (m) => m.getUserById("PLX-300001").status === "online");
  return page;
}

test("the overview lists friends, blocked users and groups as stored, with markers and missing records", async ({ store, openApp }) => {
  const page = await signedIn(store, openApp);
  const profile = "ID: PLX-300001Nick: JaE-mail: ja@example.plData ur.: 1990-01-02Status: onlineZweryfikowany: tak";
  await expect(page.locator("#profInfo")).toHaveText(profile);
  await expect(page.locator("#sidebarUserInfo")).toHaveText(profile);
  expect(await page.locator("#profInfo b").allTextContents()).toEqual(["ID:", "Nick:", "E-mail:", "Data ur.:", "Status:", "Zweryfikowany:"]);

  const friends = ["<i>Ola</i> (ZBANOWANY) [PLX-300002]", "PLX-300003 [PLX-300003]", "Kasia [PLX-300004]"];
  const groups = ["Paczka [GRP-100001]", "GRP-100002 [GRP-100002]"];
  expect(await itemTexts(page, "friendsList")).toEqual(friends);
  expect(await itemTexts(page, "chatFriendsList")).toEqual(friends);
  expect(await itemTexts(page, "blockedList")).toEqual(["Zły (ZBANOWANY) [PLX-300005]", "(nieznany) [PLX-388888]"]);
  expect(await itemTexts(page, "groupsList")).toEqual(groups);
  expect(await itemTexts(page, "chatGroupsList")).toEqual(groups);
  expect(await page.locator("#friendsList i").count()).toBe(0);
  expect(await page.locator("#friendsList .list-item .id").first().evaluate((el) => getComputedStyle(el).color)).toBe("rgb(85, 85, 85)");
  await expect(page.locator("#groupDetails")).toHaveText("(Wybierz grupę z listy)");

  // Listed friends get the defaults; blocked users do not.
  const lists = await inModules(page, (m) => [m.getUserById("PLX-300002").moderatorGroups, Object.hasOwn(m.getUserById("PLX-300005"), "friends")]);
  expect(lists).toEqual([[], false]);
  // One conversation redraw ends each overview redraw: at sign-in and after the sign-in's save.
  expect(await inModules(page, (m) => m.chatRedrawCounts().other)).toBe(2);
});

test("profile blocks: the red marker of a banned user, and empty text for missing members", async ({ store, openApp }) => {
  const page = await signedIn(store, openApp);
  await inModules(page, (m) => { m.getUserById("PLX-300001").banned = true; m.refreshUI(); });
  for (const id of ["profInfo", "sidebarUserInfo"]) {
    await expect(page.locator(`#${id}`)).toContainText("Nick: Ja (ZBANOWANY)E-mail:");
    const marker = page.locator(`#${id} span`);
    expect(await marker.evaluate((el) => [el.textContent, getComputedStyle(el).color])).toEqual(["(ZBANOWANY)", "rgb(204, 0, 0)"]);
  }

  await inModules(page, (m) => {
    const me = m.getUserById("PLX-300001");
    for (const name of ["id", "nick", "status", "verified", "banned"]) delete me[name];
    m.refreshUI();
  });
  await expect(page.locator("#profInfo")).toHaveText("ID: Nick: E-mail: ja@example.plData ur.: 1990-01-02Status: Zweryfikowany: nie");
});

test("clicks choose and highlight; a redraw keeps the choices and their highlights", async ({ store, openApp }) => {
  const page = await signedIn(store, openApp);
  const selections = () => inModules(page, (m) => ({
    friend: m.selectedFriend(), blocked: m.selectedBlocked(), group: m.selectedGroup(),
    target: [m.chatTargetType(), m.chatTargetId()],
  }));

  await page.getByRole("button", { name: "Znajomi / Blokowani" }).click();
  await page.locator("#friendsList .list-item").nth(0).click();
  await page.locator("#friendsList .list-item").nth(2).click();
  await page.locator("#blockedList .list-item").nth(1).click();
  await page.getByRole("button", { name: "Grupy" }).click();
  await page.locator("#groupsList .list-item").nth(0).click();
  await expect(page.locator("#groupDetails")).toContainText("Paczka");

  await page.getByRole("button", { name: "Czat" }).click();
  await page.locator("#chatFriendsList .list-item").nth(0).click();
  await page.locator("#chatGroupsList .list-item").nth(1).click();
  expect(await highlighted(page)).toEqual([
    "friendsList: Kasia [PLX-300004]",
    "blockedList: (nieznany) [PLX-388888]",
    "groupsList: Paczka [GRP-100001]",
    "chatGroupsList: GRP-100002 [GRP-100002]", // the two chat lists share one highlight
  ]);
  const chosen = { friend: "PLX-300004", blocked: "PLX-388888", group: "GRP-100001", target: ["group", "GRP-100002"] };
  expect(await selections()).toEqual(chosen);
  // The clicks' redraws (the chat timer's forced ones may come between them on a slow machine).
  expect(await inModules(page, (m) => m.chatRedrawCounts().other)).toBe(2 + 2);

  const before = await highlighted(page);
  await inModules(page, (m) => { document.getElementById("groupDetails").textContent = ""; m.refreshUI(); });
  expect(await highlighted(page)).toEqual(before);
  expect(await selections()).toEqual(chosen);
  await expect(page.locator("#groupDetails")).toContainText("Paczka");
});

test("without a signed-in user's record a redraw changes nothing", async ({ store, openApp }) => {
  await seedAccounts(store, TEST_SECRET_KEY, ACCOUNTS);
  const page = await openLoaded(openApp);
  for (const id of [null, "PLX-000000"]) {
    await inModules(page, (m, who) => { m.beginSession(who); m.refreshUI(); }, id);
    await expect(page.locator("#profInfo")).toHaveText("(brak danych)");
    await expect(page.locator("#sidebarUserInfo")).toHaveText("brak");
    expect(await page.locator(".list-item").count()).toBe(0);
  }
});

test("a conversation redraw without a target resets the label and the message area", async ({ openApp }) => {
  const page = await openApp();
  await inModules(page, async (m) => {
    m.setText("chatStatus", "Wiadomość wysłana.", true);
    document.getElementById("chatTargetLabel").textContent = "Czat z: Ola";
    document.getElementById("chatMessages").append(document.createElement("div"));
    await m.refreshChatView();
  });
  await expect(page.locator("#chatTargetLabel")).toHaveText("(nie wybrano)");
  await expect(page.locator("#chatStatus")).toHaveText("");
  expect(await page.locator("#chatMessages > *").count()).toBe(0);
});
