// Encryption of the stored e-mail and birth-date fields: AES under the shared passphrase
// SECRET_KEY, stored as Base64 of OpenSSL's salted format ("Salted__", 8-byte salt,
// AES-256-CBC ciphertext; key and vector from EVP_BytesToKey with MD5).
import { cryptoJsLibrary } from "../libraries/crypto-js.js";
import { SECRET_KEY } from "../shell/settings.js";
import { isStoredCipher } from "../store/stored-values.js";

// The stored text of `value`, or null when encryption fails (for instance without the library).
export function encryptField(value) {
  try {
    return cryptoJsLibrary().AES.encrypt(String(value), SECRET_KEY).toString();
  } catch (err) {
    console.error("Encrypt error", err);
    return null;
  }
}

const AES_BLOCK_BYTES = 16;

// The length of the PKCS#7 padding that ends the decrypted bytes, or 0 when they do not end
// in valid padding (1 to 16 bytes, each holding the padding's length).
function pkcs7PaddingLength(decrypted) {
  const size = decrypted.sigBytes;
  if (size === 0 || size % AES_BLOCK_BYTES !== 0) return 0;
  const byteAt = (i) => (decrypted.words[i >>> 2] >>> (24 - (i % 4) * 8)) & 0xff;
  const length = byteAt(size - 1);
  if (length < 1 || length > AES_BLOCK_BYTES) return 0;
  for (let i = size - length; i < size - 1; i++) {
    if (byteAt(i) !== length) return 0;
  }
  return length;
}

// The plain text of a stored text, or null when decryption or UTF-8 decoding fails. The
// library does not check the padding, so a wrong passphrase would mostly give the empty text
// or garbage; the padding is checked here, and invalid padding is a failed decryption. Only
// stored text of a sane length is decrypted: the library takes an object for parsed cipher
// data and would work through whatever sizes it names.
export function decryptField(cipher) {
  if (!isStoredCipher(cipher)) return null;
  try {
    const library = cryptoJsLibrary();
    const decrypted = library.AES.decrypt(cipher, SECRET_KEY, { padding: library.pad.NoPadding });
    const padding = pkcs7PaddingLength(decrypted);
    if (padding === 0) throw new Error("invalid padding: another passphrase or a damaged text");
    decrypted.sigBytes -= padding;
    return decrypted.toString(library.enc.Utf8);
  } catch (err) {
    console.error("Decrypt error", err);
    return null;
  }
}
