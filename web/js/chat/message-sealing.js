// Sealing a new message before it is stored: signed with the session's key, and, in a direct
// conversation with someone whose keys this user has pinned, its text encrypted to the pinned
// key (never to keys the user has not accepted), in the list-file worker. The record gains
// `enc` and `sig` (null where they do not apply); an encrypted one stores the placeholder in
// `text` for older readers.
import { loadData } from "../accounts/account-document.js";
import { awaitSessionIdentity } from "../accounts/session-keys.js";
import { conversationKey } from "./chat-shards.js";
import { keysOf } from "./key-pins.js";
import { listFileCall } from "../store/list-files.js";
import { SEAL_MESSAGE } from "../store/message-crypto-operations.js";

// Other kinds carry fixed markers or a GIF's public title as text; attachments stay readable.
const ENCRYPTED_TYPES = ["text"];

// The recipient's pinned agreement key and the conversation, when the record is to be encrypted.
// Without a pin the latest account document is read first: the recipient may have just got keys
// (a pinned key is used whatever the document says).
async function encryptionTarget(record) {
  if (record.group !== null || typeof record.to !== "string" || !ENCRYPTED_TYPES.includes(record.type)) return null;
  if (!keysOf(record.to).pinned) {
    try {
      await loadData();
    } catch (error) {
      console.warn("Account document not read before sealing:", error);
    }
  }
  const keys = keysOf(record.to);
  return keys.pinned ? { agree: keys.pinned.agree, conversationKey: conversationKey("user", record.from, record.to) } : null;
}

// The record as it is to be stored. Without the session's keys (an account whose keys could not
// be made or stored) it goes unsigned and in the clear, as older clients send. Throws when
// signing or encrypting fails.
export async function sealMessage(record) {
  const identity = await awaitSessionIdentity();
  if (!identity || identity.userId !== record.from) return { ...record, enc: null, sig: null };
  return listFileCall(SEAL_MESSAGE, {
    record: record,
    identity: { signKey: identity.signKey, sign: identity.sign, agreeKey: identity.agreeKey, agree: identity.agree },
    encryptTo: await encryptionTarget(record),
  });
}
