// Enter in the message field sends; Shift+Enter and an input method's composition do not.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { seedAccounts, openSignedIn } = require("./lib/accounts");
const { storedShard, shardFor, openConversation } = require("./lib/chat");

const ALA = "PLX-100001";
const OLA = "PLX-100002";

test("Enter sends the typed text; Shift+Enter and composing keys send nothing", async ({ store, page, openApp }) => {
  await seedAccounts(store, TEST_SECRET_KEY, {
    users: [
      { id: ALA, nick: "Ala", password: "x", friends: [OLA] },
      { id: OLA, nick: "Ola", password: "x", friends: [ALA] },
    ],
  });
  await openSignedIn(openApp, ALA, "x");
  await openConversation(page, "Ola");
  const field = page.locator("#chatText");
  const storedTexts = async () => ((await storedShard(store, shardFor("user", ALA, OLA))) || []).map((msg) => msg.text);

  await field.fill("Raz");
  await field.press("Enter");
  await expect(page.locator("#chatMessages .msg.me")).toHaveCount(1);
  await expect(field).toHaveValue("");

  await field.fill("Dwa");
  await field.press("Shift+Enter");
  // Keys of a composition in progress, as input methods send them.
  await field.evaluate((input) => {
    input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", isComposing: true, bubbles: true, cancelable: true }));
    input.dispatchEvent(new KeyboardEvent("keydown", { key: "Process", keyCode: 229, bubbles: true, cancelable: true }));
    input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", keyCode: 229, bubbles: true, cancelable: true }));
  });
  await expect(field).toHaveValue("Dwa");
  await field.press("Enter");
  await expect(page.locator("#chatMessages .msg.me")).toHaveCount(2);
  // Had any of the keys before sent, "Dwa" would be stored twice.
  expect(await storedTexts()).toEqual(["Raz", "Dwa"]);
});
