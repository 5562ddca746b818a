// Unread messages while signed in: whenever the repository watch finds that a shard holding one
// of the user's conversations (friends' direct conversations and the user's groups) changed, it
// is read again, messages of others newer than the user last saw are counted
// per conversation, shown as "(N nowe)" in the chat lists and as "(N) " before the window
// title, and handed to the notifications of conversations that are not open. Drawing the open
// conversation in sight marks it read.
import { getUserById, groupRecord } from "../accounts/account-document.js";
import { currentUserId, onSessionBegin, onSessionEnd } from "../accounts/session.js";
import { NO_CHAT_MESSAGES, chatData, chatLoaded, chatSha, conversationKey, getChatFileForConversation, loadChatFile } from "./chat-shards.js";
import { chatTargetId, chatTargetType } from "./chat-target.js";
import { drawnConversation, isDrawableMessage, openConversationName } from "./conversation-view.js";
import { lastSeenTimeIn, markSeenUpTo, readLastSeen } from "./last-seen.js";
import { messageTimeValue } from "./message-blocks.js";
import { checkMessages, isNoticeable } from "./message-trust.js";
import { notifyOtherConversations, startOtherConversationNotifications } from "./other-notifications.js";
import { isShown } from "../shell/shell.js";
import { watchFiles } from "../store/repository-watch.js";
import { storedIds } from "../store/stored-values.js";

const PAGE_TITLE = document.title;
const UNREAD_LIST_KINDS = { chatFriendsList: "user", chatGroupsList: "group" };

let unreadChecksOn = false;
let unreadChecksUnderWay = 0;
let unreadChecksDone = 0;
let unreadCounts = new Map();    // conversationName(kind, id) -> number of unread messages

function conversationName(kind, id) {
  return kind + "\n" + id;
}

// The user's conversations: { kind, id, key, fileName } for each friend that has a record and
// each group of the user that exists, once each. They live in at most the 20 chat shards.
function userConversations(me) {
  const conversations = new Map();
  const add = (kind, id) => {
    const name = conversationName(kind, id);
    if (conversations.has(name)) return;
    conversations.set(name, {
      kind: kind,
      id: id,
      key: conversationKey(kind, currentUserId(), id),
      fileName: getChatFileForConversation(kind, currentUserId(), id),
    });
  };
  for (const id of storedIds(me.friends)) if (getUserById(id)) add("user", id);
  for (const id of storedIds(me.groups)) if (groupRecord(id)) add("group", id);
  return Array.from(conversations.values());
}

function isMessageOf(msg, conversation) {
  if (conversation.kind === "user") {
    return (msg.from === currentUserId() && msg.to === conversation.id) ||
      (msg.from === conversation.id && msg.to === currentUserId());
  }
  return msg.group === conversation.id;
}

// The cached messages of others in the conversation, in stored order; null while its shard
// has not been read.
function receivedMessagesIn(conversation) {
  if (!chatLoaded[conversation.fileName]) return null;
  const shard = chatData[conversation.fileName] || NO_CHAT_MESSAGES;
  return shard.filter((msg) => isDrawableMessage(msg) && msg.from !== currentUserId() && isMessageOf(msg, conversation));
}

// Those that may be counted and notified: checked, and neither forged nor under keys the user
// has not accepted (message-trust.js).
export function othersMessagesIn(conversation) {
  const messages = receivedMessagesIn(conversation);
  return messages === null ? null : messages.filter(isNoticeable);
}

// The conversation the chat view shows to the user right now, if it is this one.
export function isConversationInSight(conversation) {
  return isShown("viewChat") && document.visibilityState !== "hidden" &&
    chatTargetType() === conversation.kind && chatTargetId() === conversation.id;
}

function unreadCountOf(conversation, lastSeen) {
  const messages = othersMessagesIn(conversation);
  if (!messages || isConversationInSight(conversation)) return 0;
  const since = lastSeenTimeIn(lastSeen, conversation.key);
  let count = 0;
  for (const msg of messages) {
    const time = messageTimeValue(msg);
    if (time !== null && (since === null || time > since)) count += 1;
  }
  return count;
}

// Counts anew from the shard cache (no reads) and redraws the marks and the title.
function recountUnread() {
  const me = currentUserId() ? getUserById(currentUserId()) : null;
  const counts = new Map();
  if (me) {
    const lastSeen = readLastSeen(currentUserId());
    for (const conversation of userConversations(me)) {
      const count = unreadCountOf(conversation, lastSeen);
      if (count > 0) counts.set(conversationName(conversation.kind, conversation.id), count);
    }
  }
  unreadCounts = counts;
  drawUnreadMarks();
}

// ---- Drawing: "(N nowe)" after the name in the chat lists, "(N) " before the title ----

function drawUnreadMark(item, count) {
  let mark = item.querySelector(".unread-mark");
  if (count === 0) {
    if (mark) mark.remove();
    return;
  }
  if (!mark) {
    mark = document.createElement("b");
    mark.className = "unread-mark";
    item.insertBefore(mark, item.querySelector(".id"));
  }
  const text = "(" + count + " nowe) ";
  if (mark.textContent !== text) mark.textContent = text;
}

function drawUnreadMarks() {
  for (const [listId, kind] of Object.entries(UNREAD_LIST_KINDS)) {
    const list = document.getElementById(listId);
    if (!list) continue;
    for (const item of list.querySelectorAll(".list-item")) {
      drawUnreadMark(item, unreadCounts.get(conversationName(kind, item.dataset.id)) || 0);
    }
  }
  let total = 0;
  for (const count of unreadCounts.values()) total += count;
  const title = total > 0 ? "(" + total + ") " + PAGE_TITLE : PAGE_TITLE;
  if (document.title !== title) document.title = title;
}

// The chat lists are rebuilt by every overview refresh; their marks follow at once.
function watchChatListsForMarks() {
  const observer = new MutationObserver(drawUnreadMarks);
  for (const listId of Object.keys(UNREAD_LIST_KINDS)) {
    const list = document.getElementById(listId);
    if (list) observer.observe(list, { childList: true });
  }
}

// ---- Marking read ----

// Called whenever the conversation view has drawn (every second while the chat view shows a
// conversation): the open conversation, when the user can see it, is read up to its newest
// drawn message. The marks are counted anew only when that changed anything.
export function markOpenConversationSeen() {
  if (!currentUserId() || !chatTargetType() || !chatTargetId()) return;
  if (!isShown("viewChat") || document.visibilityState === "hidden") return;
  if (drawnConversation().conversation !== openConversationName()) return;
  let newest = null;
  for (const message of drawnConversation().messages) {
    if (message.time !== null && (newest === null || message.time > newest)) newest = message.time;
  }
  const key = conversationKey(chatTargetType(), currentUserId(), chatTargetId());
  const moved = newest !== null && markSeenUpTo(currentUserId(), key, newest);
  if (moved || unreadCounts.has(conversationName(chatTargetType(), chatTargetId()))) recountUnread();
}

// ---- The checks ----

// The shards of the user's conversations, for the repository watch: it has them read whenever
// the root listing names another version than the one held (at sign-in, every one of them).
function userConversationFiles() {
  const me = unreadChecksOn && currentUserId() ? getUserById(currentUserId()) : null;
  if (!me) return [];
  return Array.from(new Set(userConversations(me).map((conversation) => conversation.fileName)));
}

// Reads the changed shards (a 304 when the listing was older than what the page holds), then
// notifies and recounts. A failed read leaves that shard's cache as it was and is thrown once
// the others are counted, so that the watch reads it again.
async function checkUnread(fileNames) {
  const userId = currentUserId();
  unreadChecksUnderWay += 1;
  let failure = null;
  try {
    await Promise.all(fileNames.map((fileName) => loadChatFile(fileName, true).catch((error) => {
      console.warn("Unread check of " + fileName + " failed", error);
      failure = error;
    })));
  } finally {
    unreadChecksUnderWay -= 1;
  }
  if (!userId || currentUserId() !== userId || !unreadChecksOn) return;
  const me = getUserById(userId);
  const conversations = me ? userConversations(me) : [];
  await checkMessages(conversations.flatMap((conversation) => receivedMessagesIn(conversation) || []));
  if (currentUserId() !== userId || !unreadChecksOn) return;
  unreadChecksDone += 1;
  notifyOtherConversations(conversations);
  recountUnread();
  if (failure) throw failure;
}

// Whether a check reads shards now, and how many checks ended in this session.
export function unreadCheckUnderWay() {
  return unreadChecksUnderWay > 0;
}

export function unreadChecksEnded() {
  return unreadChecksDone;
}

function startUnreadChecks() {
  unreadChecksOn = true;
  unreadChecksDone = 0;
  startOtherConversationNotifications();
}

// Stops the checks and takes the marks and the title count away.
export function stopUnreadChecks() {
  unreadChecksOn = false;
  unreadCounts = new Map();
  drawUnreadMarks();
}

watchChatListsForMarks();
document.addEventListener("visibilitychange", markOpenConversationSeen);
watchFiles("unread", {
  paths: userConversationFiles,
  heldSha: (fileName) => (chatLoaded[fileName] ? chatSha[fileName] : undefined),
  changed: checkUnread,
});

onSessionBegin(startUnreadChecks);
onSessionEnd(stopUnreadChecks);
