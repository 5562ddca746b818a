"use strict";
// What the user chose in the friends, blocked and groups lists; the contact actions act on it.
// A session's end clears it.

let selectedFriendId = null;   // chosen in friendsList
let selectedBlockedId = null;  // chosen in blockedList
let selectedGroupId = null;    // chosen in groupsList, or the group just created

function selectedFriend() {
  return selectedFriendId;
}

function selectedBlocked() {
  return selectedBlockedId;
}

function selectedGroup() {
  return selectedGroupId;
}

function selectFriend(id) {
  selectedFriendId = id;
}

function selectBlocked(id) {
  selectedBlockedId = id;
}

function selectGroup(id) {
  selectedGroupId = id;
}

onSessionEnd(() => {
  selectedFriendId = null;
  selectedBlockedId = null;
  selectedGroupId = null;
});
