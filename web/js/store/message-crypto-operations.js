// Signing, verifying and decrypting messages off the page's thread: operations of the
// list-file worker (list-file-worker.js), or of the page itself when no worker can start. They
// take plain data and the session's private keys (CryptoKey objects, which are copied to the
// worker as they are and never leave WebCrypto), and keep only caches: imported public keys and
// the secrets of conversations, so that a conversation of hundreds of messages costs one key
// agreement.
import { LIST_FILE_OPERATIONS } from "./list-file-operations.js";
import {
  ENCRYPTED_TEXT_PLACEHOLDER, GCM_IV_BYTES, conversationSecret, decryptMessageText, encryptMessageText, importVerifyKey,
  messageKey, messageKeyBytes, messageSignedText, newEncryptionFields, signText, storedEncryption, verifyText,
} from "./message-crypto.js";
import { bytesToBase64 } from "./contents-format.js";

const CACHE_ENTRIES = 256;
const verifyKeys = new Map();           // public key -> Promise of its CryptoKey
const conversationSecrets = new Map();  // own key, other key, conversation, direction -> Promise of the secret

// The cached value of `key`, made once; a failed making is forgotten so that it may be tried again.
function cached(map, key, make) {
  let value = map.get(key);
  if (value === undefined) {
    value = make();
    value.catch(() => map.delete(key));
    map.set(key, value);
    if (map.size > CACHE_ENTRIES) map.delete(map.keys().next().value);
  }
  return value;
}

function verifyKeyFor(publicKey) {
  return cached(verifyKeys, publicKey, () => importVerifyKey(publicKey));
}

// `identity`: { agreeKey, agree } (the session's X25519 private key and its public key).
function secretFor(identity, otherKey, conversationKey, enc) {
  const name = [identity.agree, otherKey, conversationKey, enc.from, enc.to].join("\n");
  return cached(conversationSecrets, name, () => conversationSecret(identity.agreeKey, otherKey, conversationKey, enc));
}

// The record with `enc` (when `encryptTo` names the recipient's agreement key and the
// conversation) and `sig` set, its text replaced by the placeholder when encrypted.
// `identity`: { signKey, sign, agreeKey, agree }.
async function sealMessage({ record, identity, encryptTo }) {
  const sealed = { ...record, enc: null, sig: null };
  if (encryptTo) {
    const enc = newEncryptionFields(crypto.getRandomValues(new Uint8Array(GCM_IV_BYTES)), identity.agree, encryptTo.agree);
    sealed.text = ENCRYPTED_TEXT_PLACEHOLDER;
    const key = await messageKey(await secretFor(identity, encryptTo.agree, encryptTo.conversationKey, enc), sealed.id, "encrypt");
    enc.data = await encryptMessageText(key, sealed, enc, record.text);
    sealed.enc = enc;
  }
  sealed.sig = { v: 1, key: identity.sign, value: await signText(identity.signKey, messageSignedText(sealed)) };
  return sealed;
}

async function decryptJob(job, identity) {
  try {
    const enc = storedEncryption(job.record.enc);
    const secret = await secretFor(identity, job.decrypt.other, job.decrypt.conversationKey, enc);
    return await decryptMessageText(await messageKey(secret, job.record.id, "decrypt"), job.record, enc);
  } catch (error) {
    return null;
  }
}

// One job: { record, signKey, signature, decrypt: { other, conversationKey } or null }. The
// outcome { verified, text }: text only for a verified record asked to be decrypted, null when
// it does not decrypt. Verifying and decrypting run side by side. Never throws.
async function openMessage(job, identity) {
  const signed = messageSignedText(job.record);
  if (signed === null) return { verified: false };
  const decrypted = job.decrypt && identity ? decryptJob(job, identity) : Promise.resolve(null);
  let verified = false;
  try {
    verified = await verifyText(await verifyKeyFor(job.signKey), job.signature, signed);
  } catch (error) {
    verified = false;
  }
  const text = await decrypted;
  if (!verified || !job.decrypt) return { verified: verified };
  return { verified: true, text: text };
}

function openMessages({ jobs, identity }) {
  return Promise.all(jobs.map((job) => openMessage(job, identity)));
}

// The Base64 key of one encrypted message, which a report reveals so that anyone can decrypt
// that message alone and check its signed ciphertext.
async function messageKeyOf({ record, identity, other, conversationKey }) {
  const enc = storedEncryption(record.enc);
  const secret = await secretFor(identity, other, conversationKey, enc);
  return bytesToBase64(await messageKeyBytes(secret, record.id));
}

export const SEAL_MESSAGE = "sealMessage";
export const OPEN_MESSAGES = "openMessages";
export const MESSAGE_KEY = "messageKey";

Object.assign(LIST_FILE_OPERATIONS, {
  [SEAL_MESSAGE]: sealMessage,
  [OPEN_MESSAGES]: openMessages,
  [MESSAGE_KEY]: messageKeyOf,
});
