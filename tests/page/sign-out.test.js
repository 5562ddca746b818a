// Signing out with "Wyloguj": the stored status, a page with nothing of the user left on it,
// and a new sign-in of another user without a reload.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { seedAccounts, storedAccounts, openSignedIn, signIn } = require("./lib/accounts");
const { TINY_GIF } = require("./lib/gifs");
const { dialogue, seedShard, shardFor, openConversation } = require("./lib/chat");
const { inModules } = require("./lib/in-page");

const ALA = "PLX-100001";
const OLA = "PLX-100002";
const ELA = "PLX-100003";
const GROUP = "GRP-100001";
const ACCOUNTS = {
  users: [
    { id: ALA, nick: "Alicja", password: "x", friends: [OLA], blockedUsers: [ELA], groups: [GROUP], status: "online" },
    { id: OLA, nick: "Ola", password: "y", friends: [ALA] },
    { id: ELA, nick: "Ela", password: "z" },
  ],
  groups: { [GROUP]: { id: GROUP, name: "Paczka", owner: ALA, moderators: [], members: [ALA] } },
};

// Everything a signed-in user leaves on the page, visible or not.
function leftovers(page) {
  return inModules(page, (m) => ({
    visibleText: document.body.innerText,
    typed: Array.from(document.querySelectorAll("input"))
      .filter((input) => input.type !== "checkbox" && input.type !== "radio" && input.value !== "")
      .map((input) => input.id),
    listed: ["friendsList", "blockedList", "groupsList", "chatFriendsList", "chatGroupsList", "chatMessages"]
      .filter((id) => document.getElementById(id).childNodes.length > 0),
    profile: document.getElementById("profInfo").textContent,
    sidebar: document.getElementById("sidebarUserInfo").textContent,
    label: document.getElementById("chatTargetLabel").textContent,
    gifFile: document.getElementById("gifFileName").textContent,
    state: [m.currentUserId(), m.selectedFriend(), m.selectedBlocked(), m.selectedGroup(), m.chatTargetType(), m.chatTargetId()],
    watching: m.repositoryWatchRunning(),
    title: document.title,
  }));
}

test("sign-out stores offline, leaves nothing of the user on the page, and another user signs in", async ({ store, page, openApp }) => {
  await seedAccounts(store, TEST_SECRET_KEY, ACCOUNTS);
  await seedShard(store, shardFor("user", ALA, OLA), dialogue(ALA, OLA, 3));
  await openSignedIn(openApp, ALA, "x");
  await page.getByRole("button", { name: "Znajomi / Blokowani" }).click();
  await page.locator("#friendsList .list-item").click();
  await page.locator("#friendInput").fill("PLX-100009");
  await openConversation(page, "Ola");
  await expect(page.locator("#chatMessages .msg")).toHaveCount(3);
  await page.locator("#chatText").fill("niedokończona");
  await page.getByRole("button", { name: "GIF", exact: true }).click();
  await page.getByRole("button", { name: "+ Dodaj GIF" }).click();
  await page.locator("#gifFileInput").setInputFiles({ name: "kot.gif", mimeType: "image/gif", buffer: TINY_GIF });
  await expect(page.locator("#gifFileName")).toHaveText("kot.gif");

  await page.getByRole("button", { name: "Wyloguj" }).click();
  await expect(page.locator("#loginStatus")).toHaveText("Wylogowano.");
  await expect(page.locator("#authArea")).toBeVisible();
  await expect(page.locator("#appArea")).toBeHidden();
  expect((await storedAccounts(store))[ALA].status).toBe("offline");
  expect((await store.commitMessages())[0]).toBe("Plotnix – logout");

  const left = await leftovers(page);
  for (const trace of ["Alicja", ALA, "Ola", "Paczka", "Wiadomość"]) expect(left.visibleText).not.toContain(trace);
  expect(left).toMatchObject({
    typed: [],
    listed: [],
    profile: "(brak danych)",
    sidebar: "brak",
    label: "(nie wybrano)",
    gifFile: "(nie wybrano pliku)",
    state: [null, null, null, null, null, null],
    watching: false,
    title: "Plotnix Retro 2006",
  });

  // Another user, without a reload: only her own things show.
  await signIn(page, OLA, "y");
  await expect(page.locator("#profInfo")).toContainText("Nick: Ola");
  expect((await storedAccounts(store))[OLA].status).toBe("online");
  await page.getByRole("button", { name: "Czat" }).click();
  await expect(page.locator("#chatTargetLabel")).toHaveText("(nie wybrano)");
  await expect(page.locator("#chatMessages .msg")).toHaveCount(0);
  await expect(page.locator("#chatFriendsList .list-item")).toHaveText([/^Alicja/]);
  await expect(page.locator("#chatGroupsList .list-item")).toHaveCount(0);
  await openConversation(page, "Alicja");
  await expect(page.locator("#chatMessages .msg")).toHaveCount(3);
  await expect(page.locator("#chatMessages .msg.me")).toHaveCount(1);
  expect(await inModules(page, (m) => m.repositoryWatchRunning())).toBe(true);
});

test("a failed save still signs out and says the status was not stored", async ({ store, page, openApp }) => {
  await seedAccounts(store, TEST_SECRET_KEY, ACCOUNTS);
  await openSignedIn(openApp, ALA, "x");
  await store.inject({ method: "PUT", path: store.contentsPath("kwverify.json"), status: 500, count: 10 });
  await page.getByRole("button", { name: "Wyloguj" }).click();
  await expect(page.locator("#loginStatus")).toHaveText(/^Wylogowano\. Status „offline” nie został zapisany – Błąd: /);
  await expect(page.locator("#authArea")).toBeVisible();
  expect(await inModules(page, (m) => m.currentUserId())).toBeNull();
});
