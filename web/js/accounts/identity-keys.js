// An account's identity keys: an Ed25519 pair that signs its messages and an X25519 pair that
// agrees the keys of its direct conversations. The user record publishes them in one member,
//   keys: { v: 1, made, sign, agree, salt, wrapped }
// `made` the time they were made, `sign` and `agree` the raw public keys, `salt` the salt of
// the wrapping key and `wrapped` the IV and AES-GCM ciphertext of both private keys (PKCS #8)
// under the key split from the password's master secret (password-digest.js), with the user ID
// and the public members as associated data: a record whose public keys were replaced no longer
// unwraps. Everything in Base64. Anyone may have written the member: anything but that shape
// reads as no keys.
import { keyWrappingKey, newPasswordSecrets } from "./password-digest.js";
import { bytesToBase64 } from "../store/contents-format.js";
import { AGREEMENT_ALGORITHM, GCM_IV_BYTES, SIGNING_ALGORITHM, aesGcmDecrypt, aesGcmEncrypt, exportPublicKey, isStoredBase64, isStoredPublicKey, storedBase64Bytes } from "../store/message-crypto.js";
import { isPlainObject, ownMember } from "../store/stored-values.js";

const KEYS_VERSION = 1;
const KEYS_SALT_BYTES = 16;
const PRIVATE_KEY_BYTES = 48; // PKCS #8 of an Ed25519 or X25519 private key
const GCM_TAG_BYTES = 16;
const WRAPPED_BYTES = GCM_IV_BYTES + 2 * PRIVATE_KEY_BYTES + GCM_TAG_BYTES;
const WRAP_FORM = "plotnix-identity-keys-1";

// The published keys of a stored `keys` member: { v, made, madeMs, sign, agree, salt, wrapped }
// (the texts as stored; madeMs the time in milliseconds), or null unless it has the shape above.
const publishedByMember = new WeakMap();

function readKeysMember(member) {
  if (!isPlainObject(member) || member.v !== KEYS_VERSION) return null;
  const madeMs = typeof member.made === "string" ? Date.parse(member.made) : NaN;
  if (Number.isNaN(madeMs) || new Date(madeMs).toISOString() !== member.made) return null;
  if (!isStoredPublicKey(member.sign) || !isStoredPublicKey(member.agree)) return null;
  if (!isStoredBase64(member.salt, KEYS_SALT_BYTES) || !isStoredBase64(member.wrapped, WRAPPED_BYTES)) return null;
  return { v: member.v, made: member.made, madeMs: madeMs, sign: member.sign, agree: member.agree, salt: member.salt, wrapped: member.wrapped };
}

// The user record's usable keys, or null (no record, no member, or a damaged one).
export function publishedKeys(user) {
  const member = ownMember(user, "keys");
  if (!isPlainObject(member)) return null;
  if (!publishedByMember.has(member)) publishedByMember.set(member, readKeysMember(member));
  return publishedByMember.get(member);
}

function wrapAssociatedText(userId, made, sign, agree) {
  return JSON.stringify([WRAP_FORM, userId, made, sign, agree]);
}

// What the session holds: non-extractable private keys and the published texts.
function sessionIdentity(userId, signKey, agreeKey, published) {
  return { userId: userId, signKey: signKey, agreeKey: agreeKey, sign: published.sign, agree: published.agree, made: published.made };
}

async function importPrivateKeys(pkcs8) {
  const signKey = await crypto.subtle.importKey("pkcs8", pkcs8.subarray(0, PRIVATE_KEY_BYTES), SIGNING_ALGORITHM, false, ["sign"]);
  const agreeKey = await crypto.subtle.importKey("pkcs8", pkcs8.subarray(PRIVATE_KEY_BYTES), AGREEMENT_ALGORITHM, false, ["deriveBits"]);
  return { signKey, agreeKey };
}

// New keys for `userId`, wrapped under the master secret of the account's password digest:
// { member, identity }, the `keys` member to store and the session's identity.
export async function makeIdentityKeys(master, userId) {
  const signing = await crypto.subtle.generateKey(SIGNING_ALGORITHM, true, ["sign", "verify"]);
  const agreement = await crypto.subtle.generateKey(AGREEMENT_ALGORITHM, true, ["deriveBits"]);
  const made = new Date().toISOString();
  const sign = await exportPublicKey(signing.publicKey);
  const agree = await exportPublicKey(agreement.publicKey);
  const pkcs8 = new Uint8Array(2 * PRIVATE_KEY_BYTES);
  pkcs8.set(new Uint8Array(await crypto.subtle.exportKey("pkcs8", signing.privateKey)), 0);
  pkcs8.set(new Uint8Array(await crypto.subtle.exportKey("pkcs8", agreement.privateKey)), PRIVATE_KEY_BYTES);
  const salt = crypto.getRandomValues(new Uint8Array(KEYS_SALT_BYTES));
  const iv = crypto.getRandomValues(new Uint8Array(GCM_IV_BYTES));
  const ciphertext = await aesGcmEncrypt(await keyWrappingKey(master, salt), iv, wrapAssociatedText(userId, made, sign, agree), pkcs8);
  const privateKeys = await importPrivateKeys(pkcs8);
  pkcs8.fill(0);
  const wrapped = new Uint8Array(WRAPPED_BYTES);
  wrapped.set(iv, 0);
  wrapped.set(ciphertext, GCM_IV_BYTES);
  const member = { v: KEYS_VERSION, made: made, sign: sign, agree: agree, salt: bytesToBase64(salt), wrapped: bytesToBase64(wrapped) };
  return { member: member, identity: sessionIdentity(userId, privateKeys.signKey, privateKeys.agreeKey, member) };
}

// The session's identity from the record's keys, or null when it has none, they are damaged,
// or they were not wrapped under this master secret (a wrong password never unwraps).
export async function unwrapIdentityKeys(master, user) {
  const published = publishedKeys(user);
  if (!published || typeof user.id !== "string") return null;
  const wrapped = storedBase64Bytes(published.wrapped, WRAPPED_BYTES);
  const wrappingKey = await keyWrappingKey(master, storedBase64Bytes(published.salt, KEYS_SALT_BYTES));
  const pkcs8 = await aesGcmDecrypt(wrappingKey, wrapped.subarray(0, GCM_IV_BYTES),
    wrapAssociatedText(user.id, published.made, published.sign, published.agree), wrapped.subarray(GCM_IV_BYTES));
  if (pkcs8 === null || pkcs8.length !== 2 * PRIVATE_KEY_BYTES) return null;
  try {
    const keys = await importPrivateKeys(pkcs8);
    return sessionIdentity(user.id, keys.signKey, keys.agreeKey, published);
  } catch (error) {
    return null;
  } finally {
    pkcs8.fill(0);
  }
}

// The digest and the keys of a new account, both from one PBKDF2 run: { password, keys }, the
// keys member null when they could not be made (the record is valid without it; the first
// sign-in makes them).
export async function newAccountSecrets(password, userId) {
  const secrets = await newPasswordSecrets(password);
  let keys = null;
  try {
    keys = (await makeIdentityKeys(secrets.master, userId)).member;
  } catch (error) {
    console.error("Identity keys not made:", error);
  }
  return { password: secrets.digest, keys: keys };
}
