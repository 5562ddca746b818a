// The chat timer: once a second, while a session lasts, the open conversation is read again
// and redrawn when the chat view shows it.
import { currentUserId, onSessionBegin, onSessionEnd } from "../accounts/session.js";
import { chatTargetId, chatTargetType } from "./chat-target.js";
import { refreshChatView } from "./conversation-view.js";
import { isShown } from "../shell/shell.js";

const CHAT_TIMER_INTERVAL_MS = 1000;
export let chatAutoTimer = null;

// Exactly one timer, however often the user signs in.
export function startChatTimer() {
  if (chatAutoTimer) clearInterval(chatAutoTimer);
  chatAutoTimer = setInterval(chatTimerTick, CHAT_TIMER_INTERVAL_MS);
}

// Re-reads the open conversation while the chat view shows one; never waits for the redraw.
export function chatTimerTick() {
  if (!currentUserId() || !isShown("viewChat")) return;
  if (!chatTargetType() || !chatTargetId()) return;
  refreshChatView(true);
}

export function stopChatTimer() {
  if (chatAutoTimer) clearInterval(chatAutoTimer);
  chatAutoTimer = null;
}

onSessionBegin(startChatTimer);
onSessionEnd(stopChatTimer);
