// Sending: the send step every message kind goes through, and the buttons for text, calls,
// photos, files and voice recordings. A message is bound at the press (or at the choice of its
// file) to its conversation: the kind and ID of the target and the sender, hence its shard.
// Every check (blocks, bans, membership, on the latest account document), every try and the
// upload work on that conversation, whatever is opened meanwhile. The record is appended to the
// latest version of the shard and written once: a try after a lost answer looks for it by its
// ID first. One press, one send: each button is disabled while its send runs.
import { ensureUserStruct, getUserById, groupRecord, isBanned, loadData } from "../accounts/account-document.js";
import { currentUserId } from "../accounts/session.js";
import { bindAttachment, uploadAttachment } from "./attachments.js";
import { CHAT_SHARD_DAMAGED_MESSAGE, appendToLatestShard, chatShardWritable, getChatFileForConversation, loadChatFile } from "./chat-shards.js";
import { beginChatSend, showChatBackgroundNote, showChatRefusal } from "./chat-status.js";
import { chatTargetId, chatTargetType } from "./chat-target.js";
import { refreshChatView } from "./conversation-view.js";
import { sealMessage } from "./message-sealing.js";
import { isBlockedBetween } from "../contacts/blocks.js";
import { onePress } from "../shell/one-press.js";
import { errorText } from "../shell/shell.js";

const CALL_MESSAGE_TEXT = "[Rozpoczęto połączenie]";
const FILE_KINDS = {
  photo: { input: "filePhoto", text: "[Wysłano zdjęcie]" },
  file: { input: "fileFile", text: "[Wysłano plik]" },
  voice: { input: "fileVoice", text: "[Wysłano nagranie głosowe]" },
};
const FILE_BUTTONS = ["sendPhotoBtn", "sendFileBtn", "sendVoiceBtn"];
const NO_TARGET_TEXT = "Najpierw wybierz rozmówcę lub grupę.";
// After the outcome of a send whose conversation is no longer the open one: the text stays
// about that send, and says so without naming anyone.
const OTHER_CONVERSATION_NOTE = " (dotyczy poprzedniej rozmowy)";

export function hasChatTarget() {
  return Boolean(chatTargetType()) && Boolean(chatTargetId());
}

// ---- The conversation a send is bound to ----

// The open conversation as a press binds it: { type, id, me }; null when none is open.
export function pressedConversation() {
  if (!hasChatTarget()) return null;
  return { type: chatTargetType(), id: chatTargetId(), me: currentUserId() };
}

function conversationName(conversation) {
  return conversation.me + "\n" + conversation.type + "\n" + conversation.id;
}

function isOpenConversation(conversation) {
  const open = pressedConversation();
  return open !== null && conversationName(open) === conversationName(conversation);
}

function conversationShard(conversation) {
  return getChatFileForConversation(conversation.type, conversation.me, conversation.id);
}

// The first sending rule the conversation breaks on the account document as held, as its
// text; null when it breaks none.
function sendRefusal(conversation) {
  const me = getUserById(conversation.me);
  if (!me) return "Brak zalogowanego użytkownika.";
  ensureUserStruct(me);
  if (conversation.type === "user") {
    const partner = getUserById(conversation.id);
    if (!partner) return "Nie znaleziono rozmówcy.";
    ensureUserStruct(partner);
    if (isBlockedBetween(conversation.me, conversation.id)) return "Nie możesz wysłać – między wami jest blokada (Ty lub on).";
    if (isBanned(partner)) return "Ten użytkownik jest zbanowany – nie można do niego pisać.";
    return null;
  }
  const group = groupRecord(conversation.id);
  if (!group) return "Nie znaleziono grupy.";
  const members = Array.isArray(group.members) ? group.members : [];
  if (!members.includes(conversation.me)) return "Nie jesteś członkiem tej grupy.";
  return null;
}

// The sending rules checked on the latest account document; the refusal text or null.
async function latestSendRefusal(conversation) {
  try {
    await loadData();
  } catch (error) {
    error.duringAccountRead = true;
    throw error;
  }
  return sendRefusal(conversation);
}

// The message record of a send, made in this one place from the conversation it is bound to
// (and sealed once before it is first stored, see storeSend).
export function newMessageRecord(conversation, text, type, fileMeta) {
  const now = new Date();
  const direct = conversation.type === "user";
  return {
    id: "MSG-" + now.getTime() + "-" + Math.floor(Math.random() * 9999),
    from: conversation.me,
    to: direct ? conversation.id : null,
    group: direct ? null : conversation.id,
    text: text,
    type: type,
    time: now.toISOString(),
    fileId: fileMeta ? fileMeta.fileId : null,
    fileName: fileMeta ? fileMeta.fileName : null,
    fileUrl: fileMeta ? fileMeta.fileUrl : null,
  };
}

// ---- Storing a bound send once ----

// A send bound to its conversation: { conversation, fileName, record, sealed (the record as
// stored, signed and maybe encrypted, once made), mayBeStored (its outcome is not known), key
// (under which it waits among the unsettled sends; null when its caller keeps it) }.
function bindSend(conversation, text, type, fileMeta, key) {
  return {
    conversation: conversation,
    fileName: conversationShard(conversation),
    record: newMessageRecord(conversation, text, type, fileMeta),
    sealed: null,
    mayBeStored: false,
    key: key,
  };
}

// Sends that ended without knowing whether their record was stored (a lost answer that no try
// could settle), by conversation and content: the same message sent again goes on with the
// same record, which is then found by its ID if it was stored after all.
const unsettledSends = new Map();

function boundSendFor(conversation, text, type, fileMeta) {
  const key = [conversationName(conversation), type, text, fileMeta ? fileMeta.fileId : ""].join("\n");
  return unsettledSends.get(key) || bindSend(conversation, text, type, fileMeta, key);
}

// Stores the bound send's record, sealed once (every try, and a send again after an unknown
// outcome, stores that same sealed record): resolves null once stored (or found stored), else
// the refusal text. Throws on failures, marked for their prefix (see sendFailurePrefix).
async function storeSend(send) {
  try {
    if (!send.sealed) send.sealed = await sealMessage(send.record);
    const refusal = await appendToLatestShard(send.fileName, send.sealed, () => latestSendRefusal(send.conversation),
      showChatBackgroundNote, send.mayBeStored);
    send.mayBeStored = false;
    return refusal;
  } catch (error) {
    if (error.outcomeUnknown) send.mayBeStored = true;
    throw error;
  } finally {
    if (send.key !== null && send.mayBeStored) unsettledSends.set(send.key, send);
    else if (send.key !== null) unsettledSends.delete(send.key);
  }
}

function sendFailurePrefix(error) {
  if (error.duringUpload) return "Błąd wysyłki pliku: ";
  if (error.duringShardRead) return "Błąd ładowania czatu: ";
  if (error.duringAccountRead) return "Błąd: ";
  return "Błąd zapisu wiadomości: ";
}

// Runs one press's send, `work()` resolving null once stored or a refusal text: "Wysyłanie…"
// meanwhile, then `successText` or the failure. A conversation still open is redrawn; the
// outcome of one no longer open says that it is about the conversation before. Resolves true
// once stored.
async function runSend(conversation, work, successText) {
  const endSend = beginChatSend();
  let outcome;
  try {
    const refusal = await work();
    outcome = refusal === null ? { text: successText, ok: true } : { text: refusal, ok: false };
  } catch (error) {
    console.error(error);
    outcome = { text: sendFailurePrefix(error) + errorText(error), ok: false };
  }
  const open = isOpenConversation(conversation);
  if (outcome.ok && open) refreshChatView(false); // clears the status line at once, so the outcome comes after
  endSend(outcome.text + (open ? "" : OTHER_CONVERSATION_NOTE), outcome.ok);
  return outcome.ok;
}

// The send step: a message of `text`, `type` and `fileMeta` to the conversation it is bound to
// (the open one when none is given). Never throws: its outcome is on the chat status line, with
// `successText` for success. Resolves true once the record is stored.
export async function sendChatInternal(text, type, fileMeta, { conversation = pressedConversation(), successText = "Wiadomość wysłana." } = {}) {
  if (!conversation) {
    showChatRefusal(NO_TARGET_TEXT);
    return false;
  }
  const send = boundSendFor(conversation, text, type, fileMeta);
  return runSend(conversation, () => storeSend(send), successText);
}

// ---- Text and calls ----

// After a send of typed text only the sent text leaves the field: text typed during the send
// (after it, or instead of it) stays.
function clearSentText(typed) {
  const field = document.getElementById("chatText");
  if (field.value === typed) field.value = "";
  else if (field.value.startsWith(typed)) field.value = field.value.slice(typed.length).trimStart();
}

export const sendChatText = onePress("sendTextBtn", async () => {
  const typed = document.getElementById("chatText").value;
  const text = typed.trim();
  if (text === "") {
    showChatRefusal("Wpisz treść wiadomości.");
    return false;
  }
  const stored = await sendChatInternal(text, "text", null);
  if (stored) clearSentText(typed);
  return stored;
});

export const sendCall = onePress("sendCallBtn", () => sendChatInternal(CALL_MESSAGE_TEXT, "call", null));

// ---- Files ----

// Opens the chooser of the kind's hidden input; the same file chosen again counts again.
export function triggerFileSelect(kind) {
  const fileKind = Object.hasOwn(FILE_KINDS, kind) ? FILE_KINDS[kind] : null;
  const input = fileKind ? document.getElementById(fileKind.input) : null;
  if (!input) return;
  input.value = "";
  input.onchange = () => {
    if (input.files && input.files.length > 0) sendFileMessage(kind, input.files[0]);
  };
  input.click();
}

// Everything that can refuse a send before anything is stored, on the latest account document
// and the conversation's shard: resolves the refusal text or null. A file message runs it before
// its upload, so that a send bound to be refused uploads nothing; the send step checks again on
// every try, since the upload's wait may have changed the account document or the shard.
async function sendableRefusal(conversation) {
  const refusal = await latestSendRefusal(conversation);
  if (refusal !== null) return refusal;
  const fileName = conversationShard(conversation);
  try {
    await loadChatFile(fileName);
  } catch (error) {
    error.duringShardRead = true;
    throw error;
  }
  return chatShardWritable(fileName) ? null : "Błąd zapisu wiadomości: " + CHAT_SHARD_DAMAGED_MESSAGE;
}

// The file send that did not end stored: its file, kind and conversation, its bound attachment
// (stored, or maybe stored) and its send. The same file sent again to the same conversation goes
// on with them, so the file is uploaded once and its message stored once.
let unsettledFileSend = null;

function fileSendFor(kind, file, conversation) {
  const pending = unsettledFileSend;
  if (pending && pending.file === file && pending.kind === kind && conversationName(pending.conversation) === conversationName(conversation)) {
    return pending;
  }
  return { file: file, kind: kind, conversation: conversation, attachment: bindAttachment(file, kind), send: null };
}

async function uploadAndStore(fileSend) {
  if (!fileSend.attachment.stored) {
    const refusal = await sendableRefusal(fileSend.conversation);
    if (refusal !== null) return refusal;
  }
  let uploaded;
  try {
    uploaded = await uploadAttachment(fileSend.attachment, showChatBackgroundNote);
  } catch (error) {
    error.duringUpload = true;
    throw error;
  }
  const text = Object.hasOwn(FILE_KINDS, fileSend.kind) ? FILE_KINDS[fileSend.kind].text : "";
  if (!fileSend.send || !fileSend.send.mayBeStored) fileSend.send = bindSend(fileSend.conversation, text, fileSend.kind, uploaded, null);
  return storeSend(fileSend.send);
}

// Uploads the file and sends it as a message of the kind, bound to the conversation open when
// it was chosen. The file buttons stay disabled meanwhile.
export const sendFileMessage = onePress(FILE_BUTTONS, async (kind, file) => {
  if (!file) {
    showChatRefusal("Nie wybrano pliku.");
    return false;
  }
  const conversation = pressedConversation();
  if (!conversation) {
    showChatRefusal(NO_TARGET_TEXT);
    return false;
  }
  const fileSend = fileSendFor(kind, file, conversation);
  unsettledFileSend = fileSend;
  const stored = await runSend(conversation, () => uploadAndStore(fileSend), "Plik wysłany.");
  const uploadKept = fileSend.attachment.stored !== null || fileSend.attachment.mayBeStored;
  if (stored || !uploadKept) unsettledFileSend = null;
  return stored;
});
