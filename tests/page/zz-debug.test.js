const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { seedAccounts, openSignedIn } = require("./lib/accounts");
const { dialogue, seedShard, shardFor, openConversation } = require("./lib/chat");
test("dbg", async ({ store, openApp, consoleErrors }) => {
  await seedAccounts(store, TEST_SECRET_KEY, { users: [{ id: "PLX-100001", nick: "Ala", password: "x", friends: ["PLX-100002"] }, { id: "PLX-100002", nick: "Ola", password: "x" }] });
  await seedShard(store, shardFor("user", "PLX-100001", "PLX-100002"), dialogue("PLX-100001", "PLX-100002", 3));
  const page = await openSignedIn(openApp, "PLX-100001", "x");
  await openConversation(page, "Ola");
  await page.waitForTimeout(1500);
  console.log(consoleErrors, await page.locator("#chatMessages").innerHTML(), await page.locator("#chatStatus").textContent());
  console.log(await page.evaluate(() => JSON.stringify([currentChatTargetType, currentChatTargetId, Object.keys(chatData), chatDrawn.serial, chatRedrawsStarted])));
});
