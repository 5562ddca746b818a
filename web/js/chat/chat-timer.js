// The open conversation stays live: while the chat view shows a conversation, the repository
// watch reads its shard at the fastest pace the budget allows (once a second while there is
// plenty) and redraws it. A quiet conversation costs a 304 a read.
import { currentUserId } from "../accounts/session.js";
import { chatLoaded, chatSha, getChatFileForConversation } from "./chat-shards.js";
import { chatTargetId, chatTargetType } from "./chat-target.js";
import { showChatBackgroundNote } from "./chat-status.js";
import { refreshChatView } from "./conversation-view.js";
import { isShown } from "../shell/shell.js";
import { limitPauseText, onLimitPause } from "../store/rate-limits.js";
import { watchOpenFile } from "../store/repository-watch.js";

// The shard of the conversation the chat view shows; null while it shows none.
export function openConversationFile() {
  if (!currentUserId() || !isShown("viewChat")) return null;
  if (!chatTargetType() || !chatTargetId()) return null;
  return getChatFileForConversation(chatTargetType(), currentUserId(), chatTargetId());
}

// Re-reads the open conversation and redraws it, keeping the reader's place.
export function chatTimerTick() {
  if (!openConversationFile()) return Promise.resolve();
  return refreshChatView(true);
}

// While the service's limit pauses the page, the chat view says when it reads again; the first
// redraw after the pause clears the text.
onLimitPause((until) => {
  if (currentUserId() && isShown("viewChat")) showChatBackgroundNote(limitPauseText(until));
});

watchOpenFile({
  path: openConversationFile,
  heldSha: (fileName) => (chatLoaded[fileName] ? chatSha[fileName] : undefined),
  read: chatTimerTick,
});
