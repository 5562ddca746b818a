// Blocks ("Zablokuj", "Odblokuj zaznaczonego"), both actions on the latest stored version of
// the account document, and the block test. A block is stored on the
// blocker's record only, yet every check goes through isBlockedBetween, so it works both ways.
import { addMissing, completedActingUser, removeEvery, runAccountAction } from "../accounts/account-actions.js";
import { ACCOUNT_ACTION_SILENT, ensureUserStruct, findUserByIdOrEmail, getUserById } from "../accounts/account-document.js";
import { selectBlocked, selectedBlocked } from "./selections.js";
import { onePress } from "../shell/one-press.js";
import { fieldValue, setText } from "../shell/shell.js";
import { storedIds } from "../store/stored-values.js";

export const blockUserAction = onePress("blockUserBtn", () => {
  const input = fieldValue("blockInput").trim();
  setText("blockStatus", "");
  if (!input) return setText("blockStatus", "Wpisz ID lub e-mail.", false);
  return runAccountAction("blockStatus", "Plotnix – block user", {
    done: "Użytkownik zablokowany. Ani Ty, ani on nie możecie pisać dopóki ktoś nie odblokuje.",
    already: "Ten użytkownik jest już zablokowany.",
  }, () => {
      const me = completedActingUser();
      if (!me) return ACCOUNT_ACTION_SILENT;
      const target = findUserByIdOrEmail(input);
      if (!target) return "Nie znaleziono użytkownika.";
      ensureUserStruct(target);
      if (target.id === me.id) return "Nie możesz zablokować siebie.";
      // Deleted and banned accounts can be blocked; a friendship stays as it is.
      addMissing(me.blockedUsers, target.id);
      return null;
    });
});

// The blocked user's record is not looked up: an ID whose record is gone can be unblocked too.
export const unblockUserAction = onePress("unblockUserBtn", () => {
  setText("blockStatus", "");
  const blockedId = selectedBlocked();
  if (!blockedId) return setText("blockStatus", "Zaznacz kogo odblokować.", false);
  return runAccountAction("blockStatus", "Plotnix – unblock user", { done: "Użytkownik odblokowany.", already: "Ten użytkownik nie jest zablokowany." }, () => {
    const me = completedActingUser();
    if (!me) return ACCOUNT_ACTION_SILENT;
    removeEvery(me.blockedUsers, blockedId);
    return null;
  }, () => {
    if (selectedBlocked() === blockedId) selectBlocked(null);
  });
});

// True when either user has no record, either blocks the other, or either account is deleted.
// Banned accounts are not blocked by it. Completes both records with the defaults.
export function isBlockedBetween(aId, bId) {
  const a = getUserById(aId);
  const b = getUserById(bId);
  if (!a || !b) return true;
  ensureUserStruct(a);
  ensureUserStruct(b);
  return storedIds(a.blockedUsers).includes(bId) || storedIds(b.blockedUsers).includes(aId)
    || Boolean(a.deleted) || Boolean(b.deleted);
}
