"use strict";
// The chat shards: which of the 20 files holds a conversation, and the page's cache of the
// shards it has read (messages, sha, loaded flag), with their read and write. The cached lists
// are never changed in place: a message is appended by making a new list (appendChatMessage),
// so the conversation view can tell what a list gained since it drew it.

const chatData = {};    // shard name -> list of message records
const chatSha = {};     // shard name -> the stored version's sha, or null
const chatLoaded = {};  // shard name -> true once read (or found absent)
// Shard name -> true when the stored shard is not a readable list (it does not decode, does
// not parse, or is not a list). The page then shows it as empty, and the shard's write refuses
// to replace the stored file until a read finds it readable again.
const chatUnreadable = {};

const CHAT_SHARD_DAMAGED_MESSAGE =
  "Plik czatu w repozytorium jest uszkodzony – zapis wstrzymany, aby nie nadpisać danych.";
const NO_CHAT_MESSAGES = Object.freeze([]);

function chatReadError(status) {
  return "Błąd GitHub (" + status + ") przy odczycie czatu.";
}

function chatWriteError(status) {
  return "Błąd zapisu czatu GitHub (" + status + ").";
}

// h = h * 31 + code unit, kept to signed 32 bits.
function numericHash(txt) {
  let h = 0;
  for (let i = 0; i < txt.length; i++) h = (Math.imul(h, 31) + txt.charCodeAt(i)) | 0;
  return h;
}

// "DM:" with the two user IDs in code-unit order, or "GRP:" and the group ID.
function conversationKey(kind, myId, targetId) {
  if (kind !== "user") return "GRP:" + targetId;
  const [smaller, larger] = myId < targetId ? [myId, targetId] : [targetId, myId];
  return "DM:" + smaller + "|" + larger;
}

function getChatFileForConversation(kind, myId, targetId) {
  return CHAT_FILES[Math.abs(numericHash(conversationKey(kind, myId, targetId))) % CHAT_FILES.length];
}

function installChatShard(fileName, read) {
  const isList = read.intact && Array.isArray(read.value);
  chatData[fileName] = isList ? read.value : NO_CHAT_MESSAGES;
  chatUnreadable[fileName] = !isList;
  chatLoaded[fileName] = true;
}

// Reads the shard unless it is loaded and `force` is not set. A read overtaken by a write of
// the shard leaves the cache as it is.
async function loadChatFile(fileName, force) {
  if (chatLoaded[fileName] && !force) return;
  await readJsonListFile(fileName, chatReadError, {
    takeSha: (sha) => {
      chatSha[fileName] = sha;
      // Until its content has been read: a content that does not decode leaves it so.
      chatUnreadable[fileName] = true;
    },
    takeDocument: (read) => installChatShard(fileName, read),
  });
}

// False while the loaded shard is not a readable list: its write would be refused.
function chatShardWritable(fileName) {
  return !chatUnreadable[fileName];
}

function appendChatMessage(fileName, record) {
  chatData[fileName] = (chatData[fileName] || NO_CHAT_MESSAGES).concat([record]);
}

// Writes the shard's cached list; the list is taken as it is when the write starts.
async function saveChatFile(fileName, messageText) {
  if (!chatData[fileName]) chatData[fileName] = NO_CHAT_MESSAGES;
  if (!chatShardWritable(fileName)) throw new Error(CHAT_SHARD_DAMAGED_MESSAGE);
  chatSha[fileName] = await writeJsonListFile(fileName, chatData[fileName],
    messageText || "Plotnix – new chat message", chatSha[fileName] || null, chatWriteError);
}
