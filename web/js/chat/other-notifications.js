// Desktop notifications for conversations that are not open, under the rules of the open
// one's: only with permission, each message once per page life (the set of notified IDs is
// shared), at most a few per check (the newest; older ones count as notified), and never for
// history: the messages a conversation holds when a session first sees it count as notified.
import { messageTimeValue } from "./message-blocks.js";
import { isNotificationCandidate, lastNotifiedMsgIds, notificationsAllowed, raiseChatNotification } from "./notifications.js";
import { isConversationInSight, othersMessagesIn } from "./unread.js";

const OTHER_NOTIFICATIONS_PER_CHECK = 3;
const conversationsSeenThisSession = new Set(); // conversation keys

export function startOtherConversationNotifications() {
  conversationsSeenThisSession.clear();
}

// The cached messages of others with an ID; null while the conversation's shard is unread.
function notifiableMessages(conversation) {
  const messages = othersMessagesIn(conversation);
  if (messages === null) return null;
  return messages.filter((msg) => Boolean(msg.id));
}

function newestLast(a, b) {
  const at = messageTimeValue(a);
  const bt = messageTimeValue(b);
  if (at === null || bt === null) return (bt === null) - (at === null);
  return at - bt;
}

export function notifyOtherConversations(conversations) {
  const candidates = [];
  for (const conversation of conversations) {
    const messages = notifiableMessages(conversation);
    if (messages === null) continue; // not read yet: not seen either
    if (!conversationsSeenThisSession.has(conversation.key)) {
      conversationsSeenThisSession.add(conversation.key);
      for (const msg of messages) lastNotifiedMsgIds.add(msg.id);
      continue;
    }
    if (isConversationInSight(conversation)) continue; // the chat timer notifies it
    for (const msg of messages) if (isNotificationCandidate(msg)) candidates.push(msg);
  }
  if (candidates.length === 0 || !notificationsAllowed()) return;
  candidates.sort(newestLast);
  const raised = candidates.slice(-OTHER_NOTIFICATIONS_PER_CHECK);
  for (const msg of candidates.slice(0, -OTHER_NOTIFICATIONS_PER_CHECK)) lastNotifiedMsgIds.add(msg.id);
  for (const msg of raised) if (isNotificationCandidate(msg)) raiseChatNotification(msg);
}
