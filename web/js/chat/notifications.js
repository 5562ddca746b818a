// Desktop notifications for the messages of others in the open conversation, each at most
// once per page life (the menu button that asks for the permission is
// notification-permission.js). Messages a conversation already holds when it is first drawn in
// this page's life are taken as seen, and one redraw raises at most a few notifications (the
// newest): a reload never floods the desktop.
import { getUserById, groupRecord } from "../accounts/account-document.js";
import { currentUserId } from "../accounts/session.js";
import { shownMessageText } from "./message-trust.js";
import { isPlainObject, ownMember, shownText, storedText } from "../store/stored-values.js";

export const lastNotifiedMsgIds = new Set();
const MAX_NOTIFICATIONS_PER_REDRAW = 3;
// Conversations (as openConversationName names them) drawn since the page was loaded.
const conversationsDrawn = new Set();
const NOTIFICATION_BODY_SUFFIX_BY_TYPE = {
  photo: " (zdjęcie)",
  voice: " (nagranie głosowe)",
  file: " (plik)",
  gif: " (GIF)",
};

export function notificationsSupported() {
  return typeof Notification === "function";
}

// The author's nick when the account document has one, else the author's user ID.
function notificationAuthorName(authorId) {
  const author = getUserById(authorId);
  const nick = author ? shownText(author.nick) : "";
  return nick !== "" ? nick : shownText(authorId);
}

function notificationContent(msg) {
  const author = notificationAuthorName(msg.from);
  const text = shownMessageText(msg);
  let title;
  let body;
  if (msg.group) {
    const group = groupRecord(msg.group);
    title = "Nowa wiadomość w grupie " + (group ? shownText(group.name) : shownText(msg.group));
    body = author === "" ? text : author + ": " + text; // a record without an author
  } else {
    title = "Nowa wiadomość od " + author;
    body = text;
  }
  if (msg.type === "call") body = author + " dzwoni do Ciebie.";
  else if (ownMember(NOTIFICATION_BODY_SUFFIX_BY_TYPE, msg.type) !== undefined) body += NOTIFICATION_BODY_SUFFIX_BY_TYPE[msg.type];
  return { title: title, body: body };
}

export function notificationsAllowed() {
  return notificationsSupported() && Notification.permission === "granted";
}

// A message that would raise a notification once notifications are allowed.
export function isNotificationCandidate(msg) {
  if (!isPlainObject(msg)) return false;
  const id = storedText(msg.id);
  return Boolean(id) && msg.from !== currentUserId() && !lastNotifiedMsgIds.has(id);
}

export function raiseChatNotification(msg) {
  lastNotifiedMsgIds.add(storedText(msg.id));
  try {
    const content = notificationContent(msg);
    const notification = new Notification(content.title, { body: content.body });
    notification.addEventListener("click", () => window.focus());
  } catch (error) {
    console.error("Notification error", error);
  }
}

// Raises one notification for a message of another user not notified before. Nothing is
// remembered while notifications are unsupported or not allowed.
export function showChatNotification(msg) {
  showChatNotifications([msg]);
}

// showChatNotification for the last MAX_NOTIFICATIONS_PER_REDRAW of `messages` (oldest first)
// not notified before; the earlier ones count as notified. The browser answers the permission
// question with a round trip of its own, so it is asked once, and only when a message would
// raise a notification: a redraw of messages all notified before asks nothing.
export function showChatNotifications(messages) {
  const candidates = messages.filter(isNotificationCandidate);
  if (candidates.length === 0 || !notificationsAllowed()) return;
  const newest = candidates.slice(-MAX_NOTIFICATIONS_PER_REDRAW);
  for (const msg of candidates.slice(0, -MAX_NOTIFICATIONS_PER_REDRAW)) lastNotifiedMsgIds.add(storedText(msg.id));
  for (const msg of newest) {
    if (isNotificationCandidate(msg)) raiseChatNotification(msg); // the same ID may come twice
  }
}

// After the open conversation was drawn from `messages`: the first drawing of a conversation
// in this page's life counts its messages as notified without a notification; later forced
// redraws (the chat timer's) notify what arrived since.
export function notifyDrawnMessages(conversation, messages, forced) {
  if (!conversationsDrawn.has(conversation)) {
    conversationsDrawn.add(conversation);
    for (const msg of messages) {
      if (isNotificationCandidate(msg)) lastNotifiedMsgIds.add(storedText(msg.id));
    }
    return;
  }
  if (forced) showChatNotifications(messages);
}
