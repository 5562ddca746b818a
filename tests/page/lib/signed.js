// Signed and private messages in page tests and benchmarks: records sealed by a signed-in page
// with its own session keys (as its send step seals them, or claiming any sender), the keys a
// record publishes, and every object of the store's repository to search for a secret.
const { execFile } = require("child_process");
const { promisify } = require("util");
const { inModules } = require("./in-page");

const execFileAsync = promisify(execFile);
const ENCRYPTED_PLACEHOLDER = "[wiadomość zaszyfrowana]";
const UNDECRYPTABLE = "[nie można odszyfrować]";

// The records as the signed-in page's send step stores them (signed; direct text messages to a
// person with pinned keys encrypted). Each record's `from` must be the signed-in user.
function sealAsSender(page, records) {
  return inModules(page, (m, list) => Promise.all(list.map((record) => m.sealMessage(record))), records);
}

// One record signed with the signed-in page's session keys whatever its `from` claims, and
// encrypted to the agreement key `encryptTo` (Base64) when given.
function signWithSessionKeys(page, record, encryptTo = null) {
  return inModules(page, async (m, { record, encryptTo }) => {
    const identity = await m.awaitSessionIdentity();
    const { conversationKey } = m;
    const target = encryptTo ? { agree: encryptTo, conversationKey: conversationKey("user", record.from, record.to) } : null;
    return m.listFileCall("sealMessage", {
      record, encryptTo: target,
      identity: { signKey: identity.signKey, sign: identity.sign, agreeKey: identity.agreeKey, agree: identity.agree },
    });
  }, { record, encryptTo });
}

// The record (as the caller altered it) signed again with the page's session keys, as someone
// holding those keys could store it.
function resignedInPage(page, record) {
  return inModules(page, async (m, rec) => {
    const identity = await m.awaitSessionIdentity();
    return { ...rec, sig: { v: 1, key: identity.sign, value: await m.signText(identity.signKey, m.messageSignedText(rec)) } };
  }, record);
}

// An init script: counts the page's PBKDF2 runs (the key derivation of every password check and
// digest) in window.pbkdf2Runs.
function countPbkdf2Runs() {
  window.pbkdf2Runs = 0;
  const deriveBits = SubtleCrypto.prototype.deriveBits;
  SubtleCrypto.prototype.deriveBits = function (algorithm, ...rest) {
    if (algorithm && algorithm.name === "PBKDF2") window.pbkdf2Runs += 1;
    return deriveBits.call(this, algorithm, ...rest);
  };
}

// Every object of the repository (blobs, trees, commits with their messages), decompressed.
async function everyStoredObject(store) {
  const { stdout } = await execFileAsync("git", ["-c", "safe.directory=*", "-C", store.repoDir, "cat-file", "--batch-all-objects", "--batch"],
    { encoding: "buffer", maxBuffer: 256 * 1024 * 1024 });
  return stdout;
}

module.exports = { ENCRYPTED_PLACEHOLDER, UNDECRYPTABLE, countPbkdf2Runs, sealAsSender, signWithSessionKeys, resignedInPage, everyStoredObject };
