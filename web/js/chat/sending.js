// Sending into the open conversation: the send step every message kind goes through (target,
// block, ban and membership checks, then the record appended to the conversation's shard and
// the shard written), and the buttons for text, calls, photos, files and voice recordings.
import { ensureUserStruct, getUserById, groupRecord, isBanned, loadData } from "../accounts/account-document.js";
import { currentUserId } from "../accounts/session.js";
import { uploadFileToGithub } from "./attachments.js";
import { CHAT_SHARD_DAMAGED_MESSAGE, appendToLatestShard, chatShardWritable, getChatFileForConversation, loadChatFile } from "./chat-shards.js";
import { chatTargetId, chatTargetType } from "./chat-target.js";
import { refreshChatView } from "./conversation-view.js";
import { sealMessage } from "./message-sealing.js";
import { isBlockedBetween } from "../contacts/blocks.js";
import { errorText, setText } from "../shell/shell.js";

const CALL_MESSAGE_TEXT = "[Rozpoczęto połączenie]";
const FILE_KINDS = {
  photo: { input: "filePhoto", text: "[Wysłano zdjęcie]" },
  file: { input: "fileFile", text: "[Wysłano plik]" },
  voice: { input: "fileVoice", text: "[Wysłano nagranie głosowe]" },
};

function refuseChat(text) {
  setText("chatStatus", text, false);
  return false;
}

export function hasChatTarget() {
  return Boolean(chatTargetType()) && Boolean(chatTargetId());
}

// The first sending rule the open conversation breaks, as its text; null when it breaks none.
function chatSendRefusal() {
  if (!hasChatTarget()) return "Najpierw wybierz rozmówcę lub grupę.";
  const me = getUserById(currentUserId());
  if (!me) return "Brak zalogowanego użytkownika.";
  ensureUserStruct(me);
  if (chatTargetType() === "user") {
    const partner = getUserById(chatTargetId());
    if (!partner) return "Nie znaleziono rozmówcy.";
    ensureUserStruct(partner);
    if (isBlockedBetween(currentUserId(), chatTargetId())) return "Nie możesz wysłać – między wami jest blokada (Ty lub on).";
    if (isBanned(partner)) return "Ten użytkownik jest zbanowany – nie można do niego pisać.";
    return null;
  }
  const group = groupRecord(chatTargetId());
  if (!group) return "Nie znaleziono grupy.";
  const members = Array.isArray(group.members) ? group.members : [];
  if (!members.includes(currentUserId())) return "Nie jesteś członkiem tej grupy.";
  return null;
}

function newMessageRecord(text, type, fileMeta) {
  const now = new Date();
  const direct = chatTargetType() === "user";
  return {
    id: "MSG-" + now.getTime() + "-" + Math.floor(Math.random() * 9999),
    from: currentUserId(),
    to: direct ? chatTargetId() : null,
    group: direct ? null : chatTargetId(),
    text: text,
    type: type,
    time: now.toISOString(),
    fileId: fileMeta ? fileMeta.fileId : null,
    fileName: fileMeta ? fileMeta.fileName : null,
    fileUrl: fileMeta ? fileMeta.fileUrl : null,
  };
}

// The sending rules checked on the latest account document; the refusal text or null.
async function latestSendRefusal() {
  try {
    await loadData();
  } catch (error) {
    error.duringAccountRead = true;
    throw error;
  }
  return chatSendRefusal();
}

function sendFailurePrefix(error) {
  if (error.duringShardRead) return "Błąd ładowania czatu: ";
  if (error.duringAccountRead) return "Błąd: ";
  return "Błąd zapisu wiadomości: ";
}

// Everything that can refuse a send before anything is stored: the sending rules on the latest
// account document, then the conversation's shard, read and found writable. Resolves the shard's
// name, or null once the refusal is on the status line. A file message runs it before its
// upload, so that a send bound to be refused uploads nothing; the send step checks again on
// every try, since the upload's wait may have changed the account document or the shard.
async function checkChatSend() {
  const refuseSend = (text) => {
    refuseChat(text);
    return null;
  };
  if (!hasChatTarget()) return refuseSend("Najpierw wybierz rozmówcę lub grupę.");
  let refusal;
  try {
    refusal = await latestSendRefusal();
  } catch (error) {
    console.error(error);
    return refuseSend(sendFailurePrefix(error) + errorText(error));
  }
  if (refusal !== null) return refuseSend(refusal);
  const fileName = getChatFileForConversation(chatTargetType(), currentUserId(), chatTargetId());
  try {
    await loadChatFile(fileName);
  } catch (error) {
    console.error(error);
    return refuseSend("Błąd ładowania czatu: " + errorText(error));
  }
  if (!chatShardWritable(fileName)) return refuseSend("Błąd zapisu wiadomości: " + CHAT_SHARD_DAMAGED_MESSAGE);
  return fileName;
}

// The send step: the record is appended to the latest version of the conversation's shard,
// with the sending rules checked on the latest account document before every try. Never
// throws: failures go to the chat status line. Resolves true once the record is stored.
export async function sendChatInternal(text, type, fileMeta) {
  setText("chatStatus", "");
  if (!hasChatTarget()) return refuseChat("Najpierw wybierz rozmówcę lub grupę.");
  const fileName = getChatFileForConversation(chatTargetType(), currentUserId(), chatTargetId());
  let refused;
  try {
    const record = await sealMessage(newMessageRecord(text, type, fileMeta));
    refused = await appendToLatestShard(fileName, record, latestSendRefusal, "chatStatus");
  } catch (error) {
    console.error(error);
    return refuseChat(sendFailurePrefix(error) + errorText(error));
  }
  if (refused !== null) return refuseChat(refused);
  document.getElementById("chatText").value = "";
  refreshChatView(false); // clears the status line at once, so the success text comes after
  setText("chatStatus", "Wiadomość wysłana.", true);
  return true;
}

export async function sendChatText() {
  const text = document.getElementById("chatText").value.trim();
  if (text === "") return refuseChat("Wpisz treść wiadomości.");
  return sendChatInternal(text, "text", null);
}

export async function sendCall() {
  return sendChatInternal(CALL_MESSAGE_TEXT, "call", null);
}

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

export async function sendFileMessage(kind, file) {
  setText("chatStatus", "");
  if (!file) return refuseChat("Nie wybrano pliku.");
  setText("chatStatus", "Wysyłanie pliku...", true);
  if ((await checkChatSend()) === null) return false;
  let uploaded;
  try {
    uploaded = await uploadFileToGithub(file, kind);
  } catch (error) {
    console.error(error);
    return refuseChat("Błąd wysyłki pliku: " + errorText(error));
  }
  const text = Object.hasOwn(FILE_KINDS, kind) ? FILE_KINDS[kind].text : "";
  const stored = await sendChatInternal(text, kind, uploaded);
  if (stored) setText("chatStatus", "Plik wysłany.", true);
  return stored;
}
