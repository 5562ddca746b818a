"use strict";
// Desktop notifications for the messages of others in the open conversation, each at most
// once per page life, and the menu button that asks for the permission.

const lastNotifiedMsgIds = new Set();
const NOTIFICATION_BODY_SUFFIX_BY_TYPE = {
  photo: " (zdjęcie)",
  voice: " (nagranie głosowe)",
  file: " (plik)",
  gif: " (GIF)",
};

function notificationsSupported() {
  return typeof Notification === "function";
}

async function requestNotificationPermission() {
  if (!notificationsSupported()) {
    alert("Twoja przeglądarka nie obsługuje powiadomień.");
    return;
  }
  if (Notification.permission === "granted") {
    alert("Powiadomienia są już włączone.");
    return;
  }
  let answer;
  try {
    answer = await Notification.requestPermission();
  } catch (error) {
    console.error(error);
    answer = "denied";
  }
  alert(answer === "granted" ? "Powiadomienia włączone." : "Powiadomienia zostały zablokowane.");
}

// The author's nick when the account document has one, else the author's user ID.
function notificationAuthorName(authorId) {
  const author = getUserById(authorId);
  const nick = author ? shownText(author.nick) : "";
  return nick !== "" ? nick : shownText(authorId);
}

function notificationContent(msg) {
  const author = notificationAuthorName(msg.from);
  const text = shownText(msg.text);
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
  else if (Object.hasOwn(NOTIFICATION_BODY_SUFFIX_BY_TYPE, msg.type)) body += NOTIFICATION_BODY_SUFFIX_BY_TYPE[msg.type];
  return { title: title, body: body };
}

function notificationsAllowed() {
  return notificationsSupported() && Notification.permission === "granted";
}

// A message that would raise a notification once notifications are allowed.
function isNotificationCandidate(msg) {
  return Boolean(msg) && Boolean(msg.id) && msg.from !== currentId && !lastNotifiedMsgIds.has(msg.id);
}

function raiseChatNotification(msg) {
  lastNotifiedMsgIds.add(msg.id);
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
function showChatNotification(msg) {
  showChatNotifications([msg]);
}

// showChatNotification for each of `messages`, in order. The browser answers the permission
// question with a round trip of its own, so it is asked once, and only when a message would
// raise a notification: a redraw of messages all notified before asks nothing.
function showChatNotifications(messages) {
  const candidates = messages.filter(isNotificationCandidate);
  if (candidates.length === 0 || !notificationsAllowed()) return;
  for (const msg of candidates) {
    if (isNotificationCandidate(msg)) raiseChatNotification(msg); // the same ID may come twice
  }
}
