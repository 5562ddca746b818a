// The chat shards: which of the 20 files holds a conversation, and the page's cache of the
// shards it has read (messages, sha, loaded flag), with their read and write. The cached lists
// are never changed in place: a message is appended by making a new list (appendToLatestShard),
// so the conversation view can tell what a list gained since it drew it.
import { runFileAction } from "../store/file-actions.js";
import { readJsonListFile, writeJsonListFile } from "../store/list-files.js";
import { CHAT_FILES } from "../store/store-client.js";
import { isPlainObject } from "../store/stored-values.js";

export const chatData = {};    // shard name -> list of message records
export const chatSha = {};     // shard name -> the stored version's sha, or null
export const chatLoaded = {};  // shard name -> true once read (or found absent)
// Shard name -> true when the latest stored version is not a readable list (it does not decode,
// does not parse, or is not a list). The page keeps what it held of the shard (nothing when it
// held nothing) and no sha of that version, and the shard's write refuses to replace the stored
// file until a read finds a readable version again.
const chatUnreadable = {};

export const CHAT_SHARD_DAMAGED_MESSAGE =
  "Plik czatu w repozytorium jest uszkodzony – zapis wstrzymany, aby nie nadpisać danych.";
export const NO_CHAT_MESSAGES = Object.freeze([]);

export function chatReadError(status) {
  return "Błąd GitHub (" + status + ") przy odczycie czatu.";
}

function chatWriteError(status) {
  return "Błąd zapisu czatu GitHub (" + status + ").";
}

// h = h * 31 + code unit, kept to signed 32 bits.
export function numericHash(txt) {
  let h = 0;
  for (let i = 0; i < txt.length; i++) h = (Math.imul(h, 31) + txt.charCodeAt(i)) | 0;
  return h;
}

// "DM:" with the two user IDs in code-unit order, or "GRP:" and the group ID.
export function conversationKey(kind, myId, targetId) {
  if (kind !== "user") return "GRP:" + targetId;
  const [smaller, larger] = myId < targetId ? [myId, targetId] : [targetId, myId];
  return "DM:" + smaller + "|" + larger;
}

export function getChatFileForConversation(kind, myId, targetId) {
  return CHAT_FILES[Math.abs(numericHash(conversationKey(kind, myId, targetId))) % CHAT_FILES.length];
}

// Reads the shard unless it is loaded and `force` is not set. A read overtaken by a write of
// the shard leaves the cache as it is.
export async function loadChatFile(fileName, force) {
  if (chatLoaded[fileName] && !force) return;
  await readJsonListFile(fileName, chatReadError, {
    takeSha: (sha) => { chatSha[fileName] = sha; },
    takeDocument: (read) => {
      chatData[fileName] = read.value;
      chatUnreadable[fileName] = false;
      chatLoaded[fileName] = true;
    },
    takeUnreadable: () => {
      if (!chatLoaded[fileName]) chatData[fileName] = NO_CHAT_MESSAGES;
      chatUnreadable[fileName] = true;
      chatLoaded[fileName] = true;
    },
  });
}

// False while the loaded shard is not a readable list: its write would be refused.
export function chatShardWritable(fileName) {
  return !chatUnreadable[fileName];
}

// Writes `list` over the shard version the page holds; the cache takes the list only once
// the write has succeeded.
export async function writeChatShard(fileName, list, messageText) {
  if (!chatShardWritable(fileName)) throw new Error(CHAT_SHARD_DAMAGED_MESSAGE);
  chatSha[fileName] = await writeJsonListFile(fileName, list,
    messageText || "Plotnix – new chat message", chatSha[fileName] || null, chatWriteError);
  chatData[fileName] = list;
  chatLoaded[fileName] = true;
}

// True when the shard as held holds a record with the ID of `record`.
function holdsRecord(fileName, record) {
  const held = chatData[fileName] || NO_CHAT_MESSAGES;
  return held.some((stored) => isPlainObject(stored) && stored.id === record.id);
}

async function readLatestShard(fileName) {
  try {
    await loadChatFile(fileName, true);
  } catch (error) {
    error.duringShardRead = true;
    throw error;
  }
}

// Appends `record` to the latest stored version of the shard as a file action: check with
// `refusal()` (null to go on), read, look for the record by its ID, write; a version conflict
// or a lost answer runs it all again. When the record may be stored already (`mayBeStored`, or
// an earlier try's answer was lost) the shard is read and looked at before the checks, so that
// a stored record is never refused or stored twice. Resolves the refusal text, or null once the
// record is stored. A failed read of the shard is thrown marked `duringShardRead`. A wait for
// the service's limit is told to `status` (see runFileAction).
export function appendToLatestShard(fileName, record, refusal, status, mayBeStored) {
  return runFileAction(async (attempt) => {
    const lookFirst = Boolean(mayBeStored) || attempt.answerLost;
    if (lookFirst) {
      await readLatestShard(fileName);
      if (holdsRecord(fileName, record)) return null;
    }
    const refused = await refusal();
    if (refused !== null) return refused;
    if (!lookFirst) await readLatestShard(fileName);
    if (holdsRecord(fileName, record)) return null;
    const held = chatData[fileName] || NO_CHAT_MESSAGES;
    await writeChatShard(fileName, held.concat([record]), "Plotnix – new chat message");
    return null;
  }, status);
}
