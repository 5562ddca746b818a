"use strict";
// Blocks ("Zablokuj", "Odblokuj zaznaczonego") and the block test. A block is stored on the
// blocker's record only, yet every check goes through isBlockedBetween, so it works both ways.

async function blockUserAction() {
  const input = fieldValue("blockInput").trim();
  setText("blockStatus", "");
  const refuse = (text) => setText("blockStatus", text, false);
  if (!input) return refuse("Wpisz ID lub e-mail.");
  const me = actingUser();
  if (!me) return;
  ensureUserStruct(me);
  const target = findUserByIdOrEmail(input);
  if (!target) return refuse("Nie znaleziono użytkownika.");
  ensureUserStruct(target);
  if (target.id === me.id) return refuse("Nie możesz zablokować siebie.");

  // Deleted and banned accounts can be blocked; a friendship stays as it is.
  addMissing(me.blockedUsers, target.id);
  await saveAccountChange("blockStatus", "Plotnix – block user",
    "Użytkownik zablokowany. Ani Ty, ani on nie możecie pisać dopóki ktoś nie odblokuje.");
}

// The blocked user's record is not looked up: an ID whose record is gone can be unblocked too.
async function unblockUserAction() {
  setText("blockStatus", "");
  if (!selectedBlockedId) return setText("blockStatus", "Zaznacz kogo odblokować.", false);
  const me = actingUser();
  if (!me) return;
  ensureUserStruct(me);

  removeEvery(me.blockedUsers, selectedBlockedId);
  await saveAccountChange("blockStatus", "Plotnix – unblock user", "Użytkownik odblokowany.", () => {
    selectedBlockedId = null;
  });
}

// True when either user has no record, either blocks the other, or either account is deleted.
// Banned accounts are not blocked by it. Completes both records with the defaults.
function isBlockedBetween(aId, bId) {
  const a = getUserById(aId);
  const b = getUserById(bId);
  if (!a || !b) return true;
  ensureUserStruct(a);
  ensureUserStruct(b);
  return listedIds(a.blockedUsers).includes(bId) || listedIds(b.blockedUsers).includes(aId)
    || Boolean(a.deleted) || Boolean(b.deleted);
}
