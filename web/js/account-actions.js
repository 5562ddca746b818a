"use strict";
// What the friend, block and group actions share: the acting user, edits of the ID lists in
// user and group records, and the save that ends each action with its status text and the redraw.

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

// Saves the whole account document. On success: the green text, then `afterSave` (which
// clears a selection), then the redraw of the overview. On failure: "Błąd: " and the store's
// message in red; the change stays in memory and nothing else moves.
async function saveAccountChange(statusId, commitMessage, successText, afterSave) {
  try {
    await saveData(commitMessage);
  } catch (error) {
    console.error(error);
    setText(statusId, "Błąd: " + errorText(error), false);
    return;
  }
  setText(statusId, successText, true);
  if (afterSave) afterSave();
  refreshUI();
}
