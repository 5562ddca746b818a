// The signed-in forms driven as a user drives them, and what their lists and tables show.
const { expect } = require("@playwright/test");

// The friend, block and group actions: each one's input, button and status line.
const ACTIONS = {
  addFriend: { input: "friendInput", button: "Dodaj znajomego", status: "friendsStatus" },
  removeFriend: { button: "Usuń zaznaczonego", status: "friendsStatus" },
  block: { input: "blockInput", button: "Zablokuj", status: "blockStatus" },
  unblock: { button: "Odblokuj zaznaczonego", status: "blockStatus" },
  createGroup: { input: "groupName", button: "Stwórz grupę", status: "groupsStatus" },
  addMember: { input: "groupMemberInput", button: "Dodaj do grupy", status: "groupsStatus" },
  appoint: { input: "groupModInput", button: "Ustaw moderatora", status: "groupsStatus" },
  kick: { input: "groupKickInput", button: "Wywal z grupy", status: "groupsStatus" },
};

// What a status line says while its action runs.
const SENDING_TEXT = "Wysyłanie…";

// Fills the action's input (when it has one), presses its button and waits for the answer on
// its status line, which the action clears when it starts and shows "Wysyłanie…" on while it
// runs. `action` is { input, button, status }.
async function pressAction(page, { input, button, status }, text = "") {
  if (input) await page.locator(`#${input}`).fill(text);
  await page.getByRole("button", { name: button, exact: true }).click();
  await expect(page.locator(`#${status}`)).not.toHaveText(/^(|Wysyłanie…)$/);
}

async function expectStatus(page, id, text, ok) {
  const line = page.locator(`#${id}`);
  await expect(line).toHaveText(text);
  await expect(line).toHaveClass(ok ? /\bok\b/ : /\berror\b/);
}

function listItemTexts(page, listId) {
  return page.locator(`#${listId} .list-item`).allTextContents();
}

// The group details' member table, each row as its cells' texts (the header row first).
function groupMemberRows(page) {
  return page.locator("#groupDetails tr").evaluateAll((rows) => rows.map((row) => Array.from(row.cells, (cell) => cell.textContent)));
}

// Records every non-empty text the status line shows from now on: a success text lasts only
// until the chat timer's next redraw, which a slow poll could miss.
async function recordStatusTexts(page, id) {
  await page.evaluate((lineId) => {
    window.statusTextRecorder?.disconnect(); // a second recording starts afresh
    window.statusTexts = [];
    const line = document.getElementById(lineId);
    window.statusTextRecorder = new MutationObserver(() => { if (line.textContent) window.statusTexts.push(line.textContent); });
    window.statusTextRecorder.observe(line, { childList: true, characterData: true, subtree: true });
  }, id);
}

function recordedStatusTexts(page) {
  return page.evaluate(() => window.statusTexts);
}

const REPORT_QUESTION = "Zgłosić to administracji? Trzech różnych zgłaszających blokuje autora.";

// Clicks `target`, which asks the page's own question (`question`, the report's by default),
// and answers it with the button `answer`: "OK" or "Anuluj".
async function clickAndAnswer(page, target, answer = "OK", question = REPORT_QUESTION) {
  await target.click();
  const dialog = page.locator("#confirmDialog");
  await expect(dialog).toBeVisible();
  await expect(dialog.locator("#confirmText")).toHaveText(question);
  await dialog.getByRole("button", { name: answer, exact: true }).click();
  await expect(dialog).toBeHidden();
}

module.exports = {
  SENDING_TEXT, ACTIONS, pressAction, expectStatus, listItemTexts, groupMemberRows, recordStatusTexts, recordedStatusTexts, REPORT_QUESTION, clickAndAnswer,
};
