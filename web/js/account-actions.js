"use strict";
// What the friend, block and group actions share: the acting user, edits of the ID lists in
// user and group records, and the action that checks and changes the latest stored version,
// then shows its status text and redraws.

// Adds an ID only where the list lacks it.
function addMissing(list, id) {
  if (!list.includes(id)) list.push(id);
}

// Removes every occurrence of an ID, in place; a value that is not a list holds nothing.
function removeEvery(list, id) {
  if (!Array.isArray(list)) return;
  for (let i = list.indexOf(id); i !== -1; i = list.indexOf(id, i)) list.splice(i, 1);
}

// The signed-in user's record, its lists holding IDs only.
function actingUser() {
  return keepOwnListsToIds(getUserById(currentId));
}

// Runs an account action (runAccountChange) whose change returns a refusal text or null. When
// it is stored: the green text, then `afterSave` (which sets or clears a selection), then the
// redraw of the overview. A refusal shows in red; a failure as "Błąd: " and the store's text.
// Memory then stays as stored, so the same action can simply be done again.
async function runAccountAction(statusId, commitMessage, successText, change, afterSave) {
  let refusal;
  try {
    refusal = await runAccountChange(commitMessage, change);
  } catch (error) {
    console.error(error);
    setText(statusId, "Błąd: " + errorText(error), false);
    return false;
  }
  if (refusal === ACCOUNT_ACTION_SILENT) return false;
  if (refusal !== null) {
    setText(statusId, refusal, false);
    return false;
  }
  setText(statusId, successText, true);
  if (afterSave) afterSave();
  refreshUI();
  return true;
}
