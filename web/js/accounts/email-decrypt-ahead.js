// Decrypts the stored e-mails ahead of the first look-up by e-mail (sign-in, registration),
// which would otherwise decrypt every record at once: about 0.1 ms each, a second over ten
// thousand users. After each installed version the records are walked in slices of a few
// milliseconds with the page free between them, filling the look-up's cache.
import { heldAccountDoc, lowerDecryptedEmail } from "./account-document.js";

const EMAIL_DECRYPT_SLICE_MS = 4;
let emailDecryptRun = 0; // a newer install ends the walk of an older one

// The next task, sooner than setTimeout's clamped pauses.
function nextTask(callback) {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    channel.port1.close();
    callback();
  };
  channel.port2.postMessage(null);
}

export function decryptEmailsAhead() {
  if (!heldAccountDoc()) return;
  const run = ++emailDecryptRun;
  const doc = heldAccountDoc();
  const keys = Object.keys(doc);
  let next = 0;
  const slice = () => {
    if (run !== emailDecryptRun) return;
    const start = performance.now();
    while (next < keys.length && performance.now() - start < EMAIL_DECRYPT_SLICE_MS) {
      const user = doc[keys[next++]];
      // Only stored text is ciphertext; other values are never decrypted.
      if (user && typeof user.email_enc === "string" && user.email_enc !== "") lowerDecryptedEmail(user.email_enc);
    }
    if (next < keys.length) nextTask(slice);
  };
  nextTask(slice);
}
