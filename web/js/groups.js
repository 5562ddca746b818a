"use strict";
// Groups: creating one ("Stwórz grupę"), and in the selected group adding a member ("Dodaj do
// grupy"), appointing a moderator ("Ustaw moderatora") and removing a user ("Wywal z grupy").
// The owner is the creator for good; the owner appoints moderators; owner and moderators
// add and remove members, but a moderator cannot remove the owner or a moderator.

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
  if (listedIds(group.moderators).includes(userId)) return "mod";
  return null;
}

function groupIdTaken(id) {
  const groups = accountDoc && accountDoc._groups;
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

// The selected group's record for an action whose input is `input`, or null once a refusal
// has been shown.
function groupToChange(input, emptyInputText) {
  let refusal = null;
  if (!input) refusal = emptyInputText;
  else if (!selectedGroupId) refusal = "Wybierz grupę.";
  else if (!writableGroupRecord(selectedGroupId)) refusal = "Brak danych grupy.";
  if (refusal) refuseInGroups(refusal);
  return refusal ? null : writableGroupRecord(selectedGroupId);
}

// The start of an action on the selected group: the trimmed input of `inputField`, the group
// and the acting user; null once a refusal has been shown (or nobody is signed in).
function startGroupChange(inputField, emptyInputText) {
  const input = fieldValue(inputField).trim();
  setText("groupsStatus", "");
  const group = groupToChange(input, emptyInputText);
  if (!group) return null;
  const me = actingUser();
  if (!me) return null;
  ensureUserStruct(me);
  return { input, group, me };
}

async function createGroupAction() {
  const name = fieldValue("groupName").trim();
  setText("groupsStatus", "");
  if (!name) return refuseInGroups("Podaj nazwę grupy.");
  const me = actingUser();
  if (!me) return;
  ensureUserStruct(me);
  // A group map of another shape would drop the new group from the save without a word.
  if (!isPlainObject(accountDoc._groups)) return refuseInGroups("Błąd: " + ACCOUNT_DOC_DAMAGED_MESSAGE);
  let gid;
  try {
    gid = genGroupId();
  } catch (error) {
    return refuseInGroups("Błąd: " + errorText(error));
  }
  accountDoc._groups[gid] = {
    id: gid,
    name,
    owner: me.id,
    moderators: [],
    members: [me.id],
    createdAt: new Date().toISOString(),
  };
  addMissing(me.groups, gid);
  addMissing(me.ownedGroups, gid);
  await saveAccountChange("groupsStatus", "Plotnix – create group", "Grupa utworzona.", () => {
    selectedGroupId = gid;
  });
}

// Adds by user ID or e-mail; nobody with a block between the two, or a deleted account.
async function addGroupMemberAction() {
  const change = startGroupChange("groupMemberInput", "Wpisz ID lub e-mail.");
  if (!change) return;
  const { input, group, me } = change;
  if (!userHasGroupPower(me.id, group)) return refuseInGroups("Tylko właściciel lub moderator może dodawać.");
  const target = actionTargetUser(findUserByIdOrEmail(input));
  if (!target) return refuseInGroups("Nie znaleziono użytkownika.");
  ensureUserStruct(target);
  if (isBlockedBetween(me.id, target.id)) return refuseInGroups("Nie możesz dodać, ponieważ jest blokada między wami.");

  if (!group.members) group.members = [];
  addMissing(group.members, target.id);
  addMissing(target.groups, selectedGroupId);
  await saveAccountChange("groupsStatus", "Plotnix – add group member", "Dodano do grupy.");
}

// The input is a user ID, upper-cased; there is no e-mail look-up.
async function setModeratorAction() {
  const change = startGroupChange("groupModInput", "Wpisz ID moderatora.");
  if (!change) return;
  const { input, group, me } = change;
  if (userHasGroupPower(me.id, group) !== "owner") return refuseInGroups("Tylko właściciel może nadawać moderatorów.");
  const target = actionTargetUser(getUserById(input.toUpperCase()));
  if (!target) return refuseInGroups("Nie znaleziono użytkownika o takim ID.");
  if (!listedIds(group.members).includes(target.id)) return refuseInGroups("Użytkownik nie jest w tej grupie.");
  ensureUserStruct(target);

  if (!group.moderators) group.moderators = [];
  addMissing(group.moderators, target.id);
  addMissing(target.moderatorGroups, selectedGroupId);
  await saveAccountChange("groupsStatus", "Plotnix – set moderator", "Nadano uprawnienia moderatora.");
}

// The input is a user ID, upper-cased. The user leaves the group in every list; the group's
// owner stays recorded as its owner even when he removes himself. A non-member is "removed"
// as well.
async function kickMemberAction() {
  const change = startGroupChange("groupKickInput", "Wpisz ID do usunięcia.");
  if (!change) return;
  const { input, group, me } = change;
  const power = userHasGroupPower(me.id, group);
  if (!power) return refuseInGroups("Tylko właściciel lub moderator może usuwać członków.");
  const target = accountWithId(getUserById(input.toUpperCase()));
  if (!target) return refuseInGroups("Nie znaleziono użytkownika o takim ID.");
  ensureUserStruct(target);
  if (power === "mod" && userHasGroupPower(target.id, group)) {
    return refuseInGroups("Moderator nie może usuwać właściciela/moderatora.");
  }

  removeEvery(group.members, target.id);
  removeEvery(group.moderators, target.id);
  for (const list of [target.groups, target.moderatorGroups, target.ownedGroups]) removeEvery(list, selectedGroupId);
  await saveAccountChange("groupsStatus", "Plotnix – kick member", "Użytkownik usunięty z grupy.");
}
