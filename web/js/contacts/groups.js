// Groups: creating one ("Stwórz grupę"), and in the selected group adding a member ("Dodaj do
// grupy"), appointing a moderator ("Ustaw moderatora") and removing a user ("Wywal z grupy").
// The owner is the creator for good; the owner appoints moderators; owner and moderators
// add and remove members, but a moderator cannot remove the owner or a moderator.
import { actionTargetUser, addMissing, completedActingUser, removeEvery, runAccountAction } from "../accounts/account-actions.js";
import { ACCOUNT_ACTION_SILENT, ACCOUNT_DOC_DAMAGED_MESSAGE, ensureUserStruct, findUserByIdOrEmail, getUserById, groupRecord, heldAccountDoc } from "../accounts/account-document.js";
import { isBlockedBetween } from "./blocks.js";
import { selectGroup, selectedGroup } from "./selections.js";
import { onePress } from "../shell/one-press.js";
import { errorText, fieldValue, setText } from "../shell/shell.js";
import { hasListMembers, isPlainObject, ownMember, storedIds } from "../store/stored-values.js";

const GROUP_ID_PREFIX = "GRP-";
const GROUP_ID_MIN = 100000;
const GROUP_ID_COUNT = 900000;
const GROUP_ID_MAX_DRAWS = 1000;
const GROUP_ID_EXHAUSTED_MESSAGE = "Nie udało się wylosować wolnego ID grupy – spróbuj ponownie.";
const GROUP_LIST_MEMBERS = ["members", "moderators"];

// "owner", "mod" or null; only the group record decides.
function userHasGroupPower(userId, group) {
  if (!group) return null;
  if (group.owner === userId) return "owner";
  if (storedIds(group.moderators).includes(userId)) return "mod";
  return null;
}

function groupIdTaken(id) {
  const groups = heldAccountDoc() && heldAccountDoc()._groups;
  return isPlainObject(groups) && Object.hasOwn(groups, id);
}

// A random group ID that no stored group has: a drawn ID that is taken is drawn again, so a
// new group never replaces an existing one with its members. Gives up after a bounded number
// of draws (a group map holding nearly every ID would otherwise keep it drawing for ever).
function genGroupId() {
  for (let draw = 0; draw < GROUP_ID_MAX_DRAWS; draw++) {
    const id = GROUP_ID_PREFIX + Math.floor(GROUP_ID_MIN + Math.random() * GROUP_ID_COUNT);
    if (!groupIdTaken(id)) return id;
  }
  throw new Error(GROUP_ID_EXHAUSTED_MESSAGE);
}

// The group record, when the lists an action may add to are lists (or absent).
function writableGroupRecord(id) {
  const group = groupRecord(id);
  return group && hasListMembers(group, GROUP_LIST_MEMBERS) ? group : null;
}

function refuseInGroups(text) {
  setText("groupsStatus", text, false);
}

// Runs a change of the selected group as an account action. The trimmed input of `inputField`
// must not be empty; the group and the acting user are looked up on the latest version, and
// `changeGroup({ input, group, groupId, me })` returns a refusal text or null; `texts` as for
// runAccountAction.
function runGroupAction(inputField, emptyInputText, commitMessage, texts, changeGroup) {
  const input = fieldValue(inputField).trim();
  setText("groupsStatus", "");
  if (!input) return refuseInGroups(emptyInputText);
  const groupId = selectedGroup();
  if (!groupId) return refuseInGroups("Wybierz grupę.");
  return runAccountAction("groupsStatus", commitMessage, texts, () => {
    const group = writableGroupRecord(groupId);
    if (!group) return "Brak danych grupy.";
    const me = completedActingUser();
    if (!me) return ACCOUNT_ACTION_SILENT;
    return changeGroup({ input, group, groupId, me });
  });
}

// True when the stored group record is the one this press made (a write whose answer was lost).
function isPressedGroup(stored, group) {
  return isPlainObject(stored) && stored.owner === group.owner && stored.createdAt === group.createdAt && stored.name === group.name;
}

// The group is made once per press: its ID is drawn at the first try and kept, so a try after
// a lost answer finds it stored instead of making a second one; only an ID another group took
// meanwhile is drawn again.
export const createGroupAction = onePress("createGroupBtn", () => {
  const name = fieldValue("groupName").trim();
  setText("groupsStatus", "");
  if (!name) return refuseInGroups("Podaj nazwę grupy.");
  const createdAt = new Date().toISOString();
  let group = null;
  return runAccountAction("groupsStatus", "Plotnix – create group", "Grupa utworzona.", (doc) => {
    const me = completedActingUser();
    if (!me) return ACCOUNT_ACTION_SILENT;
    // A group map of another shape would drop the new group from the save without a word.
    if (!isPlainObject(doc._groups)) return "Błąd: " + ACCOUNT_DOC_DAMAGED_MESSAGE;
    const stored = group ? ownMember(doc._groups, group.id) : undefined;
    if (!group || (stored !== undefined && !isPressedGroup(stored, group))) {
      try {
        group = { id: genGroupId(), name, owner: me.id, moderators: [], members: [me.id], createdAt: createdAt };
      } catch (error) {
        return "Błąd: " + errorText(error);
      }
    }
    if (!isPressedGroup(ownMember(doc._groups, group.id), group)) doc._groups[group.id] = structuredClone(group);
    addMissing(me.groups, group.id);
    addMissing(me.ownedGroups, group.id);
    return null;
  }, () => {
    selectGroup(group.id);
  });
});

// Adds by user ID or e-mail; nobody with a block between the two, or a deleted account.
export const addGroupMemberAction = onePress("addGroupMemberBtn", () => {
  return runGroupAction("groupMemberInput", "Wpisz ID lub e-mail.", "Plotnix – add group member",
    { done: "Dodano do grupy.", already: "Ten użytkownik jest już w grupie." },
    ({ input, group, groupId, me }) => {
      if (!userHasGroupPower(me.id, group)) return "Tylko właściciel lub moderator może dodawać.";
      const target = actionTargetUser(findUserByIdOrEmail(input));
      if (!target) return "Nie znaleziono użytkownika.";
      ensureUserStruct(target);
      if (isBlockedBetween(me.id, target.id)) return "Nie możesz dodać, ponieważ jest blokada między wami.";
      if (!group.members) group.members = [];
      addMissing(group.members, target.id);
      addMissing(target.groups, groupId);
      return null;
    });
});

// The input is a user ID, upper-cased; there is no e-mail look-up.
export const setModeratorAction = onePress("setModeratorBtn", () => {
  return runGroupAction("groupModInput", "Wpisz ID moderatora.", "Plotnix – set moderator",
    { done: "Nadano uprawnienia moderatora.", already: "Ten użytkownik jest już moderatorem." }, ({ input, group, groupId, me }) => {
      if (userHasGroupPower(me.id, group) !== "owner") return "Tylko właściciel może nadawać moderatorów.";
      const target = actionTargetUser(getUserById(input.toUpperCase()));
      if (!target) return "Nie znaleziono użytkownika o takim ID.";
      if (!storedIds(group.members).includes(target.id)) return "Użytkownik nie jest w tej grupie.";
      ensureUserStruct(target);
      if (!group.moderators) group.moderators = [];
      addMissing(group.moderators, target.id);
      addMissing(target.moderatorGroups, groupId);
      return null;
    });
});

// The input is a user ID, upper-cased. The user leaves the group in every list; the group's
// owner stays recorded as its owner even when he removes himself. Removing a non-member
// changes nothing and says so.
export const kickMemberAction = onePress("kickMemberBtn", () => {
  return runGroupAction("groupKickInput", "Wpisz ID do usunięcia.", "Plotnix – kick member",
    { done: "Użytkownik usunięty z grupy.", already: "Tego użytkownika nie ma w grupie." }, ({ input, group, groupId, me }) => {
      const power = userHasGroupPower(me.id, group);
      if (!power) return "Tylko właściciel lub moderator może usuwać członków.";
      const target = actionTargetUser(getUserById(input.toUpperCase()));
      if (!target) return "Nie znaleziono użytkownika o takim ID.";
      ensureUserStruct(target);
      if (power === "mod" && userHasGroupPower(target.id, group)) {
        return "Moderator nie może usuwać właściciela/moderatora.";
      }
      removeEvery(group.members, target.id);
      removeEvery(group.moderators, target.id);
      for (const list of [target.groups, target.moderatorGroups, target.ownedGroups]) removeEvery(list, groupId);
      return null;
    });
});
