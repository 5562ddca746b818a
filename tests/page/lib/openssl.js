// OpenSSL's salted passphrase format (AES-256-CBC, EVP_BytesToKey with MD5), one-line Base64.
const { execFileSync } = require("child_process");

function opensslArgs(key, extra) {
  return ["enc", "-aes-256-cbc", "-md", "md5", "-a", "-A", "-pass", `pass:${key}`, ...extra];
}

// `salt` (16 hex digits) makes the output reproducible; a fresh random salt otherwise.
function opensslEncrypt(plain, key, salt) {
  const extra = salt ? ["-S", salt] : ["-salt"];
  return execFileSync("openssl", opensslArgs(key, extra), { input: plain, stdio: ["pipe", "pipe", "ignore"] }).toString("utf8");
}

function opensslDecrypt(stored, key) {
  return execFileSync("openssl", opensslArgs(key, ["-d"]), { input: stored, stdio: ["pipe", "pipe", "ignore"] }).toString("utf8");
}

module.exports = { opensslEncrypt, opensslDecrypt };
