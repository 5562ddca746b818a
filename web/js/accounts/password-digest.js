// Password digests. New accounts store PBKDF2-HMAC-SHA-256 (WebCrypto) with a random salt
// as the self-describing text "pbkdf2-sha256$ITERATIONS$SALT$HASH" (standard Base64 salt
// and hash). The old 32-bit digest "h" + number (`simpleHash`) is still recognised at
// sign-in, which then replaces it: the account document is readable by every client, and
// a 32-bit digest gives away a reused password at once.
import { base64ToBytes, bytesToBase64 } from "../store/contents-format.js";

const PASSWORD_DIGEST_SCHEME = "pbkdf2-sha256";
// 600,000 iterations: the OWASP Password Storage Cheat Sheet's figure for
// PBKDF2-HMAC-SHA-256 (2023). bench/page/accounts.bench.js prints what one costs here.
export const PASSWORD_DIGEST_ITERATIONS = 600000;
const PASSWORD_SALT_BYTES = 16;
const PASSWORD_HASH_BITS = 256;
const LEGACY_DIGEST_PATTERN = /^h\d+$/;

// The old digest: h = h * 31 + c over the UTF-16 code units with 32-bit wrap-around,
// written as "h" and the absolute value (taken without wrap-around, so -2^31 gives h2147483648).
export function simpleHash(txt) {
  let h = 0;
  for (let i = 0; i < txt.length; i++) {
    h = ((h << 5) - h + txt.charCodeAt(i)) | 0;
  }
  return "h" + Math.abs(h);
}

export function isLegacyDigest(stored) {
  return typeof stored === "string" && LEGACY_DIGEST_PATTERN.test(stored);
}

async function pbkdf2Bytes(password, salt, iterations) {
  const key = await crypto.subtle.importKey("raw", new TextEncoder().encode(password), "PBKDF2", false, ["deriveBits"]);
  const bits = await crypto.subtle.deriveBits(
    { name: "PBKDF2", hash: "SHA-256", salt: salt, iterations: iterations }, key, PASSWORD_HASH_BITS);
  return new Uint8Array(bits);
}

// A fresh digest of `password` with a random salt.
export async function derivePasswordDigest(password) {
  const salt = crypto.getRandomValues(new Uint8Array(PASSWORD_SALT_BYTES));
  const hash = await pbkdf2Bytes(password, salt, PASSWORD_DIGEST_ITERATIONS);
  return [PASSWORD_DIGEST_SCHEME, PASSWORD_DIGEST_ITERATIONS, bytesToBase64(salt), bytesToBase64(hash)].join("$");
}

// { iterations, salt, hash } of a stored PBKDF2 digest, or null when it is not one.
function parsePbkdf2Digest(stored) {
  if (typeof stored !== "string") return null;
  const parts = stored.split("$");
  if (parts.length !== 4 || parts[0] !== PASSWORD_DIGEST_SCHEME || !/^[1-9]\d*$/.test(parts[1])) return null;
  const iterations = Number(parts[1]);
  if (!Number.isSafeInteger(iterations)) return null;
  try {
    const salt = base64ToBytes(parts[2]);
    const hash = base64ToBytes(parts[3]);
    return hash.length * 8 === PASSWORD_HASH_BITS ? { iterations, salt, hash } : null;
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

// Whether `password` matches the stored digest, in either form; the PBKDF2 form is checked
// with its own salt and iteration count. Anything else never matches.
export async function passwordMatches(password, stored) {
  if (isLegacyDigest(stored)) return simpleHash(password) === stored;
  const digest = parsePbkdf2Digest(stored);
  if (!digest) return false;
  return sameBytes(await pbkdf2Bytes(password, digest.salt, digest.iterations), digest.hash);
}
