// Password digests. New accounts store the split form "pbkdf2-sha256-v2$ITERATIONS$SALT$HASH"
// (standard Base64 salt and hash): one PBKDF2-HMAC-SHA-256 run (WebCrypto) over the password
// gives a master secret that is never stored, and HKDF splits it in two: the stored digest, and
// the key that wraps the account's private identity keys (identity-keys.js), with a salt of its
// own. The digest is public to every token holder; the wrapping key cannot be derived from it,
// and a sign-in gets both from the one run it pays to check the password.
//
// Older forms still sign in: "pbkdf2-sha256$ITERATIONS$SALT$HASH", whose stored hash is the
// PBKDF2 output itself (so it can never be the material of a wrapping key), and the 32-bit
// digest "h" + number (`simpleHash`). The sign-in that first makes an account's keys replaces
// either with the split form: the account document is readable by every client, and a 32-bit
// digest gives away a reused password at once.
import { base64ToBytes, bytesToBase64 } from "../store/contents-format.js";

const PASSWORD_DIGEST_SCHEME = "pbkdf2-sha256-v2";
const WHOLE_OUTPUT_DIGEST_SCHEME = "pbkdf2-sha256";
// 600,000 iterations: the OWASP Password Storage Cheat Sheet's figure for
// PBKDF2-HMAC-SHA-256 (2023). bench/page/accounts.bench.js prints what one costs here.
export const PASSWORD_DIGEST_ITERATIONS = 600000;
const PASSWORD_SALT_BYTES = 16;
const PASSWORD_HASH_BITS = 256;
const LEGACY_DIGEST_PATTERN = /^h\d+$/;
const encoder = new TextEncoder();
const DIGEST_INFO = encoder.encode("plotnix-password-digest-2");
const KEY_WRAPPING_INFO = encoder.encode("plotnix-identity-key-wrapping-1");

// The old digest: h = h * 31 + c over the UTF-16 code units with 32-bit wrap-around,
// written as "h" and the absolute value (taken without wrap-around, so -2^31 gives h2147483648).
export function simpleHash(txt) {
  let h = 0;
  for (let i = 0; i < txt.length; i++) {
    h = ((h << 5) - h + txt.charCodeAt(i)) | 0;
  }
  return "h" + Math.abs(h);
}

function isLegacyDigest(stored) {
  return typeof stored === "string" && LEGACY_DIGEST_PATTERN.test(stored);
}

async function pbkdf2Bytes(password, salt, iterations) {
  const key = await crypto.subtle.importKey("raw", encoder.encode(password), "PBKDF2", false, ["deriveBits"]);
  const bits = await crypto.subtle.deriveBits(
    { name: "PBKDF2", hash: "SHA-256", salt: salt, iterations: iterations }, key, PASSWORD_HASH_BITS);
  return new Uint8Array(bits);
}

// The master secret of one PBKDF2 run, as a key that HKDF alone can use.
async function passwordMaster(password, salt, iterations) {
  return crypto.subtle.importKey("raw", await pbkdf2Bytes(password, salt, iterations), "HKDF", false, ["deriveBits", "deriveKey"]);
}

async function digestHalf(master) {
  const bits = await crypto.subtle.deriveBits(
    { name: "HKDF", hash: "SHA-256", salt: new Uint8Array(0), info: DIGEST_INFO }, master, PASSWORD_HASH_BITS);
  return new Uint8Array(bits);
}

// The AES-GCM key that wraps the account's private keys: the other half of the master secret,
// under the keys' own salt.
export function keyWrappingKey(master, salt) {
  return crypto.subtle.deriveKey({ name: "HKDF", hash: "SHA-256", salt: salt, info: KEY_WRAPPING_INFO },
    master, { name: "AES-GCM", length: 256 }, false, ["encrypt", "decrypt"]);
}

// A fresh digest of `password` with a random salt, in the split form, and its master secret.
export async function newPasswordSecrets(password) {
  const salt = crypto.getRandomValues(new Uint8Array(PASSWORD_SALT_BYTES));
  const master = await passwordMaster(password, salt, PASSWORD_DIGEST_ITERATIONS);
  const digest = [PASSWORD_DIGEST_SCHEME, PASSWORD_DIGEST_ITERATIONS, bytesToBase64(salt), bytesToBase64(await digestHalf(master))].join("$");
  return { digest: digest, master: master };
}

// The digest alone (the benchmarks seed accounts with it).
export async function derivePasswordDigest(password) {
  return (await newPasswordSecrets(password)).digest;
}

// { scheme, iterations, salt, hash } of a stored PBKDF2 digest of either form, or null when it
// is not one.
function parsePbkdf2Digest(stored) {
  if (typeof stored !== "string") return null;
  const parts = stored.split("$");
  if (parts.length !== 4 || ![PASSWORD_DIGEST_SCHEME, WHOLE_OUTPUT_DIGEST_SCHEME].includes(parts[0]) || !/^[1-9]\d*$/.test(parts[1])) return null;
  const iterations = Number(parts[1]);
  if (!Number.isSafeInteger(iterations)) return null;
  try {
    const salt = base64ToBytes(parts[2]);
    const hash = base64ToBytes(parts[3]);
    return hash.length * 8 === PASSWORD_HASH_BITS ? { scheme: parts[0], iterations, salt, hash } : null;
  } catch {
    return null;
  }
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  let difference = 0;
  for (let i = 0; i < a.length; i++) difference |= a[i] ^ b[i];
  return difference === 0;
}

// Checks `password` against the stored digest, in any form, each by its own salt and iteration
// count: { matches, master }, where `master` is the secret of the split form's run (null for
// the older forms, and when the password does not match). Anything else never matches.
export async function checkPassword(password, stored) {
  const refused = { matches: false, master: null };
  if (isLegacyDigest(stored)) return { matches: simpleHash(password) === stored, master: null };
  const digest = parsePbkdf2Digest(stored);
  if (!digest) return refused;
  if (digest.scheme === WHOLE_OUTPUT_DIGEST_SCHEME) {
    return { matches: sameBytes(await pbkdf2Bytes(password, digest.salt, digest.iterations), digest.hash), master: null };
  }
  const master = await passwordMaster(password, digest.salt, digest.iterations);
  return sameBytes(await digestHalf(master), digest.hash) ? { matches: true, master: master } : refused;
}
