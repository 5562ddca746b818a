"use strict";
// Encryption of the stored e-mail and birth-date fields: AES under the shared passphrase
// SECRET_KEY, stored as Base64 of OpenSSL's salted format ("Salted__", 8-byte salt,
// AES-256-CBC ciphertext; key and vector from EVP_BytesToKey with MD5).

// The stored text of `value`, or null when encryption fails (for instance without the library).
function encryptField(value) {
  try {
    return CryptoJS.AES.encrypt(String(value), SECRET_KEY).toString();
  } catch (err) {
    console.error("Encrypt error", err);
    return null;
  }
}

// The plain text of a stored text, or null when decryption or UTF-8 decoding fails.
// A wrong passphrase usually yields the empty text rather than a failure.
function decryptField(cipher) {
  try {
    return CryptoJS.AES.decrypt(cipher, SECRET_KEY).toString(CryptoJS.enc.Utf8);
  } catch (err) {
    console.error("Decrypt error", err);
    return null;
  }
}
