// The open conversation: a friend ("user") or a group, as chosen in the chat lists. A session's
// end closes it.
import { onSessionEnd } from "../accounts/session.js";

export let currentChatTargetType = null;  // "user" or "group"
export let currentChatTargetId = null;

export function chatTargetType() {
  return currentChatTargetType;
}

export function chatTargetId() {
  return currentChatTargetId;
}

export function setChatTarget(type, id) {
  currentChatTargetType = type;
  currentChatTargetId = id;
}

onSessionEnd(() => setChatTarget(null, null));
