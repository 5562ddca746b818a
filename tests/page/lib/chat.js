// Chats in page tests: message records as the page writes them, shards seeded as another client
// would store them and read back, the shard of a conversation, opening a conversation, what the
// message area shows, and the page's fake clock held still.
const { expect } = require("@playwright/test");
const { inModules } = require("./in-page");

// A direct message (`to` set) or a group message (`group` set), every member present.
function messageRecord({ id, from, to = null, group = null, text = "", type = "text", time, fileId = null, fileName = null, fileUrl = null }) {
  return { id, from, to, group, text, type, time, fileId, fileName, fileUrl };
}

// `count` direct messages between `a` and `b`, alternating, one second apart from `startMs`.
function dialogue(a, b, count, startMs = Date.UTC(2024, 0, 2, 3, 4, 5), prefix = "MSG") {
  return Array.from({ length: count }, (_, i) => messageRecord({
    id: `${prefix}-${startMs + i * 1000}-${i}`,
    from: i % 2 === 0 ? a : b,
    to: i % 2 === 0 ? b : a,
    text: `Wiadomość ${i} – zażółć`,
    time: new Date(startMs + i * 1000).toISOString(),
  }));
}

function shardText(records) {
  return JSON.stringify(records, null, 2);
}

async function seedShard(store, fileName, records) {
  return store.seed(fileName, shardText(records), "Plotnix – new chat message");
}

async function storedShard(store, fileName) {
  const text = await store.readText(fileName);
  return text === null ? null : JSON.parse(text);
}

// The shard of a conversation, computed here from the key's 32-bit hash.
function shardFor(kind, myId, targetId) {
  const key = kind === "user" ? `DM:${[myId, targetId].sort().join("|")}` : `GRP:${targetId}`;
  let h = 0;
  for (let i = 0; i < key.length; i++) h = (Math.imul(h, 31) + key.charCodeAt(i)) | 0;
  const index = Math.abs(h) % 20;
  return index === 0 ? "Chating.json" : `Chating${index + 1}.json`;
}

// Shows the chat view and opens the conversation listed under `label` in the chat lists.
async function openConversation(page, label) {
  await page.getByRole("button", { name: "Czat" }).click();
  await page.locator("#chatSidebar .list-item", { hasText: label }).click();
}

// Chooses a file with one of the chat's file buttons ("Zdjęcie", "Plik", "Nagranie głosowe"):
// `file` is a path on disk or { name, mimeType, buffer }.
async function chooseChatFile(page, button, file) {
  const chooser = page.waitForEvent("filechooser");
  await page.getByRole("button", { name: button, exact: true }).click();
  await (await chooser).setFiles(file);
}

// What each drawn message shows: its classes, meta line, the bubble's text, the elements in the
// bubble, its images and its links (the report link among them).
function drawnMessages(page) {
  return page.locator("#chatMessages").evaluate((area) => Array.from(area.children, (block) => {
    const bubble = block.querySelector(".bubble");
    return {
      className: block.className,
      meta: block.querySelector(".meta").textContent,
      text: bubble.firstChild ? bubble.firstChild.textContent : "",
      elements: Array.from(bubble.querySelectorAll("*"), (el) => el.tagName.toLowerCase()).join(" "),
      images: Array.from(bubble.querySelectorAll("img"), (img) => img.getAttribute("src")),
      links: Array.from(bubble.querySelectorAll("a"), (a) => [a.textContent, a.getAttribute("href"), a.target, a.rel].join("|")),
    };
  }));
}

// Stops the page's fake clock (installed with page.clock.install() before the page was opened),
// so that timers fire only when the test runs the clock. The clock runs on meanwhile, so on a
// busy machine the chosen moment may have passed by the time it arrives: then choose again.
async function pauseTimers(page) {
  for (;;) {
    try {
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 50);
      return;
    } catch (error) {
      if (!error.message.includes("Cannot fast-forward to the past")) throw error;
    }
  }
}

// Runs the paused clock a second at a time, each second's reads (the repository watch's and the
// unread checks') answered before it runs on: a long runFor would fire one read only.
async function runSeconds(page, seconds) {
  for (let i = 0; i < seconds; i++) {
    await page.clock.runFor(1000);
    await expect.poll(() => inModules(page, (m) => !m.repositoryWatchBusy() && !m.unreadCheckUnderWay())).toBe(true);
  }
}

// The checks for unread messages read the signed-in user's shards on their own. Tests that
// count the page's reads, or put faults in them, let the first check (at sign-in) end and stop
// the later ones.
async function stopUnreadChecksAfterFirst(page) {
  await expect.poll(() => inModules(page, (m) => m.unreadChecksEnded() > 0 && !m.unreadCheckUnderWay())).toBe(true);
  await inModules(page, (m) => m.stopUnreadChecks());
}

module.exports = {
  messageRecord, dialogue, shardText, seedShard, storedShard, shardFor, openConversation, chooseChatFile, drawnMessages, pauseTimers,
  runSeconds, stopUnreadChecksAfterFirst,
};
