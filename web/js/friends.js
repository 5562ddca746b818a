"use strict";
// Friends ("Dodaj znajomego", "Usuń zaznaczonego"): a friendship is written on both records
// at once, without asking the other user.

async function addFriendAction() {
  const input = fieldValue("friendInput").trim();
  setText("friendsStatus", "");
  const refuse = (text) => setText("friendsStatus", text, false);
  if (!input) return refuse("Wpisz ID lub e-mail.");
  const me = actingUser();
  if (!me) return;
  ensureUserStruct(me);
  const target = actionTargetUser(findUserByIdOrEmail(input));
  if (!target) return refuse("Nie znaleziono takiego użytkownika.");
  ensureUserStruct(target);
  if (target.deleted) return refuse("To konto jest usunięte.");
  if (target.id === me.id) return refuse("Nie możesz dodać siebie.");

  // Banned, unverified and blocking users are added too; an existing friend is saved again.
  addMissing(me.friends, target.id);
  addMissing(target.friends, me.id);
  await saveAccountChange("friendsStatus", "Plotnix – add friend", "Dodano do znajomych.");
}

async function removeFriendAction() {
  setText("friendsStatus", "");
  const refuse = (text) => setText("friendsStatus", text, false);
  if (!selectedFriendId) return refuse("Zaznacz znajomego.");
  const target = getUserById(selectedFriendId);
  if (!target) return refuse("Nie znaleziono wybranego znajomego.");
  const me = actingUser();
  if (!me) return;
  ensureUserStruct(me);
  ensureUserStruct(target);

  removeEvery(me.friends, target.id);
  removeEvery(target.friends, me.id);
  await saveAccountChange("friendsStatus", "Plotnix – remove friend", "Usunięto ze znajomych.", () => {
    selectedFriendId = null;
  });
}
