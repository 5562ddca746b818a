"use strict";
// The conversation view's redraw, so far only its start: the chat status line is cleared,
// and without a conversation target the label and the message area are reset. Reading and
// drawing the conversation's messages (where `forceReload` asks for a fresh read of the
// chat shard) comes with the chat shards.

async function refreshChatView(forceReload) {
  setText("chatStatus", "");
  if (!currentChatTargetType || !currentChatTargetId) {
    document.getElementById("chatTargetLabel").textContent = "(nie wybrano)";
    document.getElementById("chatMessages").replaceChildren();
  }
}
