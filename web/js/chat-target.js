"use strict";
// The open conversation: a friend ("user") or a group, as chosen in the chat lists. A session's
// end closes it.

let currentChatTargetType = null;  // "user" or "group"
let currentChatTargetId = null;

function chatTargetType() {
  return currentChatTargetType;
}

function chatTargetId() {
  return currentChatTargetId;
}

function setChatTarget(type, id) {
  currentChatTargetType = type;
  currentChatTargetId = id;
}

onSessionEnd(() => setChatTarget(null, null));
