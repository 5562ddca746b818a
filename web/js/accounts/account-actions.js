// What the friend, block and group actions share: the acting user, edits of the ID lists in
// user and group records, and the action that checks and changes the latest stored version,
// then shows its status text and redraws.
import { ACCOUNT_ACTION_SILENT, ACCOUNT_ACTION_UNCHANGED, USER_LIST_MEMBERS, accountWithId, ensureUserStruct, getUserById, keepOwnListsToIds, loadData, runAccountChange, tellAccountDocChanged } from "./account-document.js";
import { currentUserId } from "./session.js";
import { SENDING_TEXT } from "../shell/one-press.js";
import { errorText, setText } from "../shell/shell.js";
import { hasListMembers } from "../store/stored-values.js";

// Adds an ID only where the list lacks it.
export function addMissing(list, id) {
  if (!list.includes(id)) list.push(id);
}

// Removes every occurrence of an ID, in place; a value that is not a list holds nothing.
export function removeEvery(list, id) {
  if (!Array.isArray(list)) return;
  for (let i = list.indexOf(id); i !== -1; i = list.indexOf(id, i)) list.splice(i, 1);
}

// The signed-in user's record, its lists holding IDs only.
function actingUser() {
  return keepOwnListsToIds(getUserById(currentUserId()));
}

// Runs an account action (runAccountChange) whose change(doc, attempt) returns a refusal text or
// null, with "Wysyłanie…" on the status line meanwhile. When it is stored: the green text, then
// `afterSave` (which sets or clears a selection), then the redraw of the overview. `texts` is
// the success text, or { done, already } where `already` says what is so when the latest version
// holds the change already (nothing is written then; after a lost answer, that is this action's
// own write, and `done` is said). A refusal shows in red; a failure as "Błąd: " and the store's
// text. Memory then stays as stored, so the same action can simply be done again.
export async function runAccountAction(statusId, commitMessage, texts, change, afterSave) {
  const { done, already } = typeof texts === "string" ? { done: texts, already: texts } : texts;
  setText(statusId, SENDING_TEXT, true);
  let refusal;
  try {
    refusal = await runAccountChange(commitMessage, change, statusId);
  } catch (error) {
    console.error(error);
    setText(statusId, "Błąd: " + errorText(error), false);
    return false;
  }
  if (refusal === ACCOUNT_ACTION_SILENT) return false;
  if (refusal === ACCOUNT_ACTION_UNCHANGED) {
    setText(statusId, already, true);
    if (afterSave) afterSave();
    return true;
  }
  if (refusal !== null) {
    setText(statusId, refusal, false);
    return false;
  }
  setText(statusId, done, true);
  if (afterSave) afterSave();
  tellAccountDocChanged("action");
  return true;
}

// The signed-in user's record, completed with the defaults; null (a silent stop) without one.
export function completedActingUser() {
  const me = actingUser();
  if (me) ensureUserStruct(me);
  return me;
}

// The user an action is about (found as findUserByIdOrEmail finds one), when the lists the
// action may add to are lists: a record holding anything else there reads as absent.
export function actionTargetUser(user) {
  return accountWithId(user) && hasListMembers(user, USER_LIST_MEMBERS) ? user : null;
}

// Reads the latest account document before checks that only read it; false once the
// failure has been shown on the status line `statusId`.
export async function revalidateAccountsFor(statusId) {
  try {
    await loadData();
    return true;
  } catch (error) {
    console.error(error);
    setText(statusId, "Błąd: " + errorText(error), false);
    return false;
  }
}
