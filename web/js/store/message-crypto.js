// The cryptography of signed and private messages, with no state: the stored forms of keys,
// signatures and ciphertexts, the one canonical text a message is signed over, the associated
// data of its ciphertext, and the WebCrypto steps (Ed25519 signatures, X25519 agreement, HKDF,
// AES-GCM). The page and the list-file worker load it alike.
//
// A direct message is encrypted, then signed: the signature covers the ciphertext, so anyone
// can check who wrote a record without being able to read it, and a report can reveal one
// message's own key (derived from the conversation's secret and the message's ID) without
// revealing the conversation.
import { base64ToBytes, bytesToBase64 } from "./contents-format.js";
import { isPlainObject } from "./stored-values.js";

export const SIGNING_ALGORITHM = { name: "Ed25519" };
export const AGREEMENT_ALGORITHM = { name: "X25519" };
export const PUBLIC_KEY_BYTES = 32;
const SIGNATURE_BYTES = 64;
export const GCM_IV_BYTES = 12;
const GCM_TAG_BYTES = 16;
const AES_KEY_BITS = 256;
// Longer stored ciphertexts are not decoded (a typed message is far shorter).
const MAX_CIPHERTEXT_CHARS = 1 << 23;

export const ENCRYPTED_TEXT_PLACEHOLDER = "[wiadomość zaszyfrowana]";
const SIGNATURE_VERSION = 1;
const ENCRYPTION_VERSION = 1;
const MESSAGE_FORM = "plotnix-message-1";
const MESSAGE_AAD_FORM = "plotnix-message-aad-1";
const CONVERSATION_SALT = new TextEncoder().encode("plotnix-conversation-1");
const MESSAGE_KEY_INFO = "plotnix-message-key-1\n";

// ---- Stored forms ----

// The bytes of stored Base64 text of exactly `length` bytes (see isStoredBase64); null for
// anything else.
export function storedBase64Bytes(value, length) {
  return isStoredBase64(value, length) ? base64ToBytes(value) : null;
}

// Standard Base64 as this page writes it, told by its text alone (the unused bits of a last,
// padded group are zero, so each byte string has one text).
const STORED_BASE64_TEXT = /^[A-Za-z0-9+/]*(?:[AQgw]==|[AEIMQUYcgkosw048]=)?$/;

// Whether `value` is stored Base64 text of `length` bytes (of at least `minLength` when no
// length is given), without decoding it: shapes are checked on the page, and the bytes are
// decoded only where they are used.
export function isStoredBase64(value, length, minLength = 1, maxChars = MAX_CIPHERTEXT_CHARS) {
  if (typeof value !== "string" || value.length % 4 !== 0 || value.length > maxChars || !STORED_BASE64_TEXT.test(value)) return false;
  const bytes = (value.length / 4) * 3 - (value.endsWith("==") ? 2 : value.endsWith("=") ? 1 : 0);
  return length === undefined ? bytes >= minLength : bytes === length;
}

export function isStoredPublicKey(value) {
  return isStoredBase64(value, PUBLIC_KEY_BYTES);
}

// A record's `sig`: { v: 1, key, value }, the Ed25519 public key and the signature in Base64;
// null when it is absent or not that shape.
export function storedSignature(value) {
  if (!isPlainObject(value) || value.v !== SIGNATURE_VERSION) return null;
  if (!isStoredPublicKey(value.key) || !isStoredBase64(value.value, SIGNATURE_BYTES)) return null;
  return { key: value.key, value: value.value };
}

// A record's `enc`: { v: 1, iv, from, to, data }: the IV, the sender's and the recipient's
// X25519 public keys and the AES-GCM ciphertext with its tag, in Base64; null otherwise.
export function storedEncryption(value) {
  if (!isPlainObject(value) || value.v !== ENCRYPTION_VERSION) return null;
  if (!isStoredBase64(value.iv, GCM_IV_BYTES) || !isStoredPublicKey(value.from) || !isStoredPublicKey(value.to)) return null;
  if (!isStoredBase64(value.data, undefined, GCM_TAG_BYTES)) return null;
  return { v: value.v, iv: value.iv, from: value.from, to: value.to, data: value.data };
}

function textOrNull(value) {
  return typeof value === "string" || value === null;
}

// The members a message is signed over, in their fixed order, or null when one of them is not
// of the kind this page writes (the record then cannot carry a valid signature).
function signedMembers(record) {
  if (!isPlainObject(record)) return null;
  const { id, from, to, group, type, time, text, fileId, fileName, fileUrl } = record;
  for (const value of [id, from, type, time, text]) if (typeof value !== "string") return null;
  for (const value of [to, group, fileId, fileName, fileUrl]) if (!textOrNull(value)) return null;
  let enc = null;
  if (record.enc !== null && record.enc !== undefined) {
    enc = storedEncryption(record.enc);
    if (!enc) return null;
  }
  return { id, from, to, group, type, time, text, fileId, fileName, fileUrl, enc };
}

// The one canonical text a message record is signed over: a JSON list of its members in a
// fixed order, the encryption fields included; null when the record cannot be signed.
export function messageSignedText(record) {
  const m = signedMembers(record);
  if (!m) return null;
  const enc = m.enc ? [m.enc.v, m.enc.iv, m.enc.from, m.enc.to, m.enc.data] : null;
  return JSON.stringify([MESSAGE_FORM, m.id, m.from, m.to, m.group, m.type, m.time, m.text,
    m.fileId, m.fileName, m.fileUrl, enc]);
}

// The associated data of a message's ciphertext: every other member of the record, so that a
// ciphertext moved into another record never decrypts.
export function messageAssociatedText(record, enc) {
  return JSON.stringify([MESSAGE_AAD_FORM, record.id, record.from, record.to, record.group, record.type,
    record.time, record.text, record.fileId, record.fileName, record.fileUrl, enc.v, enc.iv, enc.from, enc.to]);
}

export function newEncryptionFields(iv, fromKey, toKey) {
  return { v: ENCRYPTION_VERSION, iv: bytesToBase64(iv), from: fromKey, to: toKey, data: "" };
}

// ---- WebCrypto steps ----

const utf8 = (text) => new TextEncoder().encode(text);

export function importVerifyKey(publicKey) {
  return crypto.subtle.importKey("raw", base64ToBytes(publicKey), SIGNING_ALGORITHM, false, ["verify"]);
}

export function importAgreementKey(publicKey) {
  return crypto.subtle.importKey("raw", base64ToBytes(publicKey), AGREEMENT_ALGORITHM, false, []);
}

export async function exportPublicKey(key) {
  return bytesToBase64(new Uint8Array(await crypto.subtle.exportKey("raw", key)));
}

export async function signText(privateKey, text) {
  return bytesToBase64(new Uint8Array(await crypto.subtle.sign(SIGNING_ALGORITHM, privateKey, utf8(text))));
}

// False for a signature that does not verify, and for any failure on the way.
export async function verifyText(verifyKey, signature, text) {
  try {
    return await crypto.subtle.verify(SIGNING_ALGORITHM, verifyKey, base64ToBytes(signature), utf8(text));
  } catch (error) {
    return false;
  }
}

// The secret of one direct conversation between two agreement keys: X25519, then HKDF bound to
// the conversation key and to both keys (sender's first), as a key to derive message keys from.
export async function conversationSecret(ownAgreementKey, otherPublicKey, conversationKey, enc) {
  const shared = await crypto.subtle.deriveBits(
    { name: "X25519", public: await importAgreementKey(otherPublicKey) }, ownAgreementKey, 256);
  const ikm = await crypto.subtle.importKey("raw", shared, "HKDF", false, ["deriveBits"]);
  const bits = await crypto.subtle.deriveBits({
    name: "HKDF", hash: "SHA-256", salt: CONVERSATION_SALT,
    info: utf8(conversationKey + "\n" + enc.from + "\n" + enc.to),
  }, ikm, 256);
  return crypto.subtle.importKey("raw", bits, "HKDF", false, ["deriveBits", "deriveKey"]);
}

function messageKeyParams(messageId) {
  return { name: "HKDF", hash: "SHA-256", salt: new Uint8Array(0), info: utf8(MESSAGE_KEY_INFO + messageId) };
}

// The 32 key bytes of one message, from its conversation's secret and its ID (what a report
// reveals).
export async function messageKeyBytes(secret, messageId) {
  return new Uint8Array(await crypto.subtle.deriveBits(messageKeyParams(messageId), secret, AES_KEY_BITS));
}

// The same key as an AES-GCM key, in one step.
export function messageKey(secret, messageId, usage) {
  return crypto.subtle.deriveKey(messageKeyParams(messageId), secret, { name: "AES-GCM", length: AES_KEY_BITS }, false, [usage]);
}

function importAesKey(keyBytes, usage) {
  return crypto.subtle.importKey("raw", keyBytes, "AES-GCM", false, [usage]);
}

// AES-GCM of bytes under `key` (a CryptoKey or 32 key bytes) with associated data.
export async function aesGcmEncrypt(key, iv, associatedText, bytes) {
  const aesKey = key instanceof CryptoKey ? key : await importAesKey(key, "encrypt");
  return new Uint8Array(await crypto.subtle.encrypt({ name: "AES-GCM", iv: iv, additionalData: utf8(associatedText) }, aesKey, bytes));
}

// The plain bytes, or null when the key, the data or the associated data do not fit.
export async function aesGcmDecrypt(key, iv, associatedText, bytes) {
  try {
    const aesKey = key instanceof CryptoKey ? key : await importAesKey(key, "decrypt");
    return new Uint8Array(await crypto.subtle.decrypt({ name: "AES-GCM", iv: iv, additionalData: utf8(associatedText) }, aesKey, bytes));
  } catch (error) {
    return null;
  }
}

const strictUtf8 = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });

// The text of an encrypted message under its message key (a CryptoKey or its bytes), or null
// when it does not decrypt.
export async function decryptMessageText(key, record, enc) {
  const plain = await aesGcmDecrypt(key, base64ToBytes(enc.iv), messageAssociatedText(record, enc), base64ToBytes(enc.data));
  if (plain === null) return null;
  try {
    return strictUtf8.decode(plain);
  } catch (error) {
    return null;
  }
}

export async function encryptMessageText(key, record, enc, text) {
  return bytesToBase64(await aesGcmEncrypt(key, base64ToBytes(enc.iv), messageAssociatedText(record, enc), utf8(text)));
}

// ---- Reports ----

// Checks a stored message report that carries its proof (`signed`, `sig`, `signKey`, and for an
// encrypted message `messageKey`): the signature verifies under `signKey`, the signed text names
// the report's `mid` (and its `from`, unless that is null), and the text the reporter saw
// (`seenText`) is the signed text, or what the signed ciphertext decrypts to under the message
// key. Resolves true or false; anyone holding the report can run it.
export async function verifyMessageReport(report) {
  if (!isPlainObject(report) || typeof report.signed !== "string" || typeof report.seenText !== "string") return false;
  if (!isStoredPublicKey(report.signKey) || !isStoredBase64(report.sig, SIGNATURE_BYTES)) return false;
  let members;
  try {
    members = JSON.parse(report.signed);
  } catch (error) {
    return false;
  }
  if (!Array.isArray(members) || members[0] !== MESSAGE_FORM || members.length !== 12) return false;
  const [, id, from, to, group, type, time, text, fileId, fileName, fileUrl, encList] = members;
  const record = { id, from, to, group, type, time, text, fileId, fileName, fileUrl, enc: null };
  if (Array.isArray(encList)) {
    const [v, iv, encFrom, encTo, data] = encList;
    record.enc = { v, iv, from: encFrom, to: encTo, data };
  }
  if (messageSignedText(record) !== report.signed || report.mid !== id) return false;
  if (report.from !== null && report.from !== from) return false;
  if (!(await verifyText(await importVerifyKey(report.signKey), report.sig, report.signed))) return false;
  if (!record.enc) return report.seenText === text;
  const keyBytes = storedBase64Bytes(report.messageKey, AES_KEY_BITS / 8);
  if (keyBytes === null) return false;
  return (await decryptMessageText(keyBytes, record, record.enc)) === report.seenText;
}
