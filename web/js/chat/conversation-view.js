// The conversation view: the label of the open conversation and its messages, read from the
// conversation's chat shard; redrawn when a conversation is chosen, after a send, after the
// overview refresh and (forced, re-reading the shard) at every chat timer tick.
//
// Redraws are not serialised, so each takes a number when it starts, and a completed redraw is
// drawn only when it is newer than the last one drawn and its conversation is still the open
// one: a slow read never draws one conversation under another's label, and a newer redraw
// completing first wins. Drawing compares the shard's list with the one drawn last: the same
// list draws nothing, a list that extends it with messages sorting after the last drawn one
// gets their blocks appended, and anything else is drawn anew; the result is the same. The
// names in the headers follow the account document: a redraw after it changed draws them again.
import { getUserById, groupRecord, isBanned, onAccountDocChange } from "../accounts/account-document.js";
import { currentUserId } from "../accounts/session.js";
import { NO_CHAT_MESSAGES, chatData, getChatFileForConversation, loadChatFile } from "./chat-shards.js";
import { placeChatAfterRedraw, scrollChatToEnd } from "./chat-scroll.js";
import { chatReadSucceeded, clearChatProgress, showChatReadFailure } from "./chat-status.js";
import { chatTargetId, chatTargetType } from "./chat-target.js";
import { drawConversationKeys } from "./conversation-keys.js";
import { buildMessageBlock, messageTimeValue } from "./message-blocks.js";
import { redrawHeaderNames } from "./message-header.js";
import { checkMessages, isNoticeable, verdictsVersion } from "./message-trust.js";
import { notifyDrawnMessages } from "./notifications.js";
import { markOpenConversationSeen } from "./unread.js";
import { errorText, showView } from "../shell/shell.js";
import { listExtends } from "../store/list-files.js";
import { drawEach, isPlainObject, shownText } from "../store/stored-values.js";

export let chatRedrawsStarted = 0;
// How many redraws started, forced (re-reading the shard) and not; for the page's own checks.
const chatRedrawsByKind = { forced: 0, other: 0 };
// What the message area shows: the redraw that drew it, the conversation (null when the area
// was emptied without one), the shard list it was drawn from, the drawn messages in order
// as { record, time } (time: milliseconds, or null when the record's time is not a date), how
// many account document changes its header names had seen, and the version of the messages'
// verdicts they were drawn with (message-trust.js).
export let chatDrawn = { serial: 0, conversation: null, shard: null, messages: [], namesSeen: 0, verdicts: 0 };
let accountDocChanges = 0;
onAccountDocChange(() => {
  accountDocChanges += 1;
});

// Names one open conversation as seen by one signed-in user.
export function openConversationName() {
  return currentUserId() + "\n" + chatTargetType() + "\n" + chatTargetId();
}

// Sets the label to `plain`, followed by `bold` in bold when given; an equal label is left alone.
function setChatLabel(plain, bold) {
  const label = document.getElementById("chatTargetLabel");
  const nodes = label.childNodes;
  if (bold === undefined) {
    if (nodes.length === 1 && nodes[0].nodeType === Node.TEXT_NODE && nodes[0].data === plain) return;
    label.textContent = plain;
    return;
  }
  if (nodes.length === 2 && nodes[0].nodeType === Node.TEXT_NODE && nodes[0].data === plain &&
      nodes[1].nodeName === "B" && nodes[1].textContent === bold) return;
  const strong = document.createElement("b");
  strong.textContent = bold;
  label.replaceChildren(plain, strong);
}

// Sets the label for the open conversation; false when its partner or group is gone.
function labelOpenConversation() {
  if (chatTargetType() === "user") {
    const partner = getUserById(chatTargetId());
    if (!partner) {
      setChatLabel("(nie znaleziono rozmówcy)");
      return false;
    }
    const banned = isBanned(partner) ? " (ZBANOWANY)" : "";
    setChatLabel("Czat z: ", shownText(partner.nick) + banned + " [" + shownText(partner.id) + "]");
    return true;
  }
  const group = groupRecord(chatTargetId());
  if (!group) {
    setChatLabel("(nie znaleziono grupy)");
    return false;
  }
  setChatLabel("Grupa: ", shownText(group.name) + " [" + shownText(group.id) + "]");
  return true;
}

function emptyChatArea(serial, conversation) {
  document.getElementById("chatMessages").replaceChildren();
  chatDrawn = { serial: serial, conversation: conversation, shard: null, messages: [], namesSeen: accountDocChanges };
  scrollChatToEnd();
}

// ---- The messages of one conversation, in drawing order ----

// Every record of the conversation is drawn, also one without `time` (sorted with the undated
// ones) or a group message without `from` (drawn with an empty author), so that no stored
// message goes unseen, unnotified or unreportable.
// Every record of a shard that is an object is a message to draw (see above).
export function isDrawableMessage(element) {
  return isPlainObject(element);
}

function belongsToOpenConversation(msg) {
  if (!isPlainObject(msg)) return false;
  if (chatTargetType() === "user") {
    return (msg.from === currentUserId() && msg.to === chatTargetId()) ||
      (msg.from === chatTargetId() && msg.to === currentUserId());
  }
  return msg.group === chatTargetId();
}

// Oldest first; messages whose time is not a date after all dated ones. The sort is stable,
// so equal times, and the undated messages, keep their stored order.
function compareDrawnMessages(a, b) {
  if (a.time === null || b.time === null) return (a.time === null) - (b.time === null);
  return a.time - b.time;
}

export function openConversationMessages(shardElements) {
  const messages = [];
  for (const element of shardElements) {
    if (belongsToOpenConversation(element)) {
      messages.push({ record: element, time: messageTimeValue(element) });
    }
  }
  return messages.sort(compareDrawnMessages);
}

// ---- Drawing ----

// Each message drawn on its own: one that cannot be drawn is left out.
function messageBlocks(messages) {
  return drawEach(messages, (message) => buildMessageBlock(message.record));
}

export function drawMessagesAnew(area, messages) {
  area.replaceChildren(messageBlocks(messages));
}

// Draws the open conversation from `shard` and returns the drawn messages.
function drawOpenConversation(area, conversation, shard) {
  const drawn = chatDrawn;
  if (drawn.conversation === conversation && drawn.shard !== null && drawn.verdicts === verdictsVersion()) {
    if (shard === drawn.shard) return drawn.messages;
    if (listExtends(shard, drawn.shard)) {
      const added = openConversationMessages(shard.slice(drawn.shard.length));
      if (added.length === 0) return drawn.messages;
      const last = drawn.messages[drawn.messages.length - 1];
      if (!last || compareDrawnMessages(last, added[0]) <= 0) {
        area.append(messageBlocks(added));
        return drawn.messages.concat(added);
      }
    }
  }
  const messages = openConversationMessages(shard);
  drawMessagesAnew(area, messages);
  return messages;
}

// True when the redraw `serial` for `conversation` may still change the message area.
function mayDraw(serial, conversation) {
  return serial > chatDrawn.serial && conversation === openConversationName();
}

// A redraw overtaken by a newer one that drew an older list of the shard (the newer one took
// the held list while this one's read was on its way): the list held now is drawn, or it would
// stay unseen until the shard changes again.
function drawHeldListIfOvertaken(conversation, fileName) {
  if (conversation !== openConversationName() || chatDrawn.conversation !== conversation) return;
  if ((chatData[fileName] || NO_CHAT_MESSAGES) !== chatDrawn.shard) refreshChatView(false, true);
}

// `forceReload` reads the shard again (the chat timer); `keepScroll` keeps the reader's place
// like a forced redraw does, for redraws the user did not ask for. Other redraws (choosing a
// conversation, sending) go to the end.
export async function refreshChatView(forceReload, keepScroll) {
  const forced = Boolean(forceReload);
  const serial = ++chatRedrawsStarted;
  chatRedrawsByKind[forced ? "forced" : "other"] += 1;
  clearChatProgress();
  drawConversationKeys(() => refreshChatView(false, true));
  if (!chatTargetType() || !chatTargetId()) {
    setChatLabel("(nie wybrano)");
    emptyChatArea(serial, null);
    return;
  }
  if (!getUserById(currentUserId())) return;
  if (!labelOpenConversation()) {
    emptyChatArea(serial, null);
    return;
  }
  const conversation = openConversationName();
  const fileName = getChatFileForConversation(chatTargetType(), currentUserId(), chatTargetId());
  const area = document.getElementById("chatMessages");
  try {
    await loadChatFile(fileName, forced);
  } catch (error) {
    console.error(error);
    if (!mayDraw(serial, conversation)) return;
    showChatReadFailure("Błąd ładowania historii czatu: " + errorText(error));
    // The area may still show another conversation: never under this one's label.
    if (chatDrawn.conversation !== conversation) emptyChatArea(serial, conversation);
    return;
  }
  chatReadSucceeded();
  if (!mayDraw(serial, conversation)) return drawHeldListIfOvertaken(conversation, fileName);
  const shard = chatData[fileName] || NO_CHAT_MESSAGES;
  await checkMessages(shard.filter(belongsToOpenConversation));
  if (!mayDraw(serial, conversation)) return drawHeldListIfOvertaken(conversation, fileName);
  const before = chatDrawn;
  const messages = drawOpenConversation(area, conversation, shard);
  if (before.namesSeen !== accountDocChanges) redrawHeaderNames(area);
  chatDrawn = { serial: serial, conversation: conversation, shard: shard, messages: messages, namesSeen: accountDocChanges, verdicts: verdictsVersion() };
  markOpenConversationSeen();
  notifyDrawnMessages(conversation, messages.map((message) => message.record).filter(isNoticeable), forced);
  const arrived = before.conversation === conversation && messages.length > before.messages.length;
  placeChatAfterRedraw(forced || Boolean(keepScroll), arrived);
}

// "Czat": the chat view shows the open conversation at once as the shards the page holds have
// it (the unread checks keep them current), never first as it was drawn before; the timer's
// next read follows. The reader's place is kept.
export function showChatView() {
  showView("chat");
  if (chatTargetType() && chatTargetId()) refreshChatView(false, true);
}

// What the message area shows (see chatDrawn).
export function drawnConversation() {
  return chatDrawn;
}

// The numbers of redraws started so far, { forced, other }.
export function chatRedrawCounts() {
  return { ...chatRedrawsByKind };
}
