// Friends ("Dodaj znajomego", "Usuń zaznaczonego"): a friendship is written on both records
// at once, without asking the other user. Both actions check and change the latest stored
// version of the account document.
import { actionTargetUser, addMissing, completedActingUser, removeEvery, runAccountAction } from "../accounts/account-actions.js";
import { ACCOUNT_ACTION_SILENT, ensureUserStruct, findUserByIdOrEmail, getUserById } from "../accounts/account-document.js";
import { selectFriend, selectedFriend } from "./selections.js";
import { onePress } from "../shell/one-press.js";
import { fieldValue, setText } from "../shell/shell.js";

export const addFriendAction = onePress("addFriendBtn", () => {
  const input = fieldValue("friendInput").trim();
  setText("friendsStatus", "");
  if (!input) return setText("friendsStatus", "Wpisz ID lub e-mail.", false);
  return runAccountAction("friendsStatus", "Plotnix – add friend", { done: "Dodano do znajomych.", already: "Jesteście już znajomymi." }, () => {
    const me = completedActingUser();
    if (!me) return ACCOUNT_ACTION_SILENT;
    const target = actionTargetUser(findUserByIdOrEmail(input));
    if (!target) return "Nie znaleziono takiego użytkownika.";
    ensureUserStruct(target);
    if (target.deleted) return "To konto jest usunięte.";
    if (target.id === me.id) return "Nie możesz dodać siebie.";
    // Banned, unverified and blocking users are added too; an existing friend stays as stored.
    addMissing(me.friends, target.id);
    addMissing(target.friends, me.id);
    return null;
  });
});

export const removeFriendAction = onePress("removeFriendBtn", () => {
  setText("friendsStatus", "");
  const friendId = selectedFriend();
  if (!friendId) return setText("friendsStatus", "Zaznacz znajomego.", false);
  return runAccountAction("friendsStatus", "Plotnix – remove friend", { done: "Usunięto ze znajomych.", already: "Ten użytkownik nie jest Twoim znajomym." }, () => {
    const target = actionTargetUser(getUserById(friendId));
    if (!target) return "Nie znaleziono wybranego znajomego.";
    const me = completedActingUser();
    if (!me) return ACCOUNT_ACTION_SILENT;
    ensureUserStruct(target);
    removeEvery(me.friends, target.id);
    removeEvery(target.friends, me.id);
    return null;
  }, () => {
    if (selectedFriend() === friendId) selectFriend(null);
  });
});
