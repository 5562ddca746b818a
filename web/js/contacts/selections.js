// What the user chose in the friends, blocked and groups lists; the contact actions act on it.
// A session's end clears it.
import { onSessionEnd } from "../accounts/session.js";

export let selectedFriendId = null;   // chosen in friendsList
export let selectedBlockedId = null;  // chosen in blockedList
export let selectedGroupId = null;    // chosen in groupsList, or the group just created

export function selectedFriend() {
  return selectedFriendId;
}

export function selectedBlocked() {
  return selectedBlockedId;
}

export function selectedGroup() {
  return selectedGroupId;
}

export function selectFriend(id) {
  selectedFriendId = id;
}

export function selectBlocked(id) {
  selectedBlockedId = id;
}

export function selectGroup(id) {
  selectedGroupId = id;
}

onSessionEnd(() => {
  selectedFriendId = null;
  selectedBlockedId = null;
  selectedGroupId = null;
});
