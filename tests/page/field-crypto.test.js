// Encrypted fields interoperate with OpenSSL's salted passphrase format in both directions.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { opensslEncrypt, opensslDecrypt } = require("./lib/openssl");
const { inModules } = require("./lib/in-page");

// Lengths around the cipher's 16-byte blocks, the empty text included.
const PLAIN_TEXTS = ["Ala.Kowalska@Example.PL", "2001-02-03", "Zażółć gęślą jaźń 🙂", "", "a", "x".repeat(15), "y".repeat(16), "ż".repeat(8), "z".repeat(17)];

test("page encryption decrypts with OpenSSL, and OpenSSL's with the page", async ({ openApp }) => {
  const page = await openApp();
  const fromPage = await inModules(page, (m, texts) => texts.map((text) => [m.encryptField(text), m.encryptField(text)]), PLAIN_TEXTS);
  fromPage.forEach(([stored, again], i) => {
    expect(stored).toMatch(/^U2FsdGVkX1[A-Za-z0-9+/]+=*$/); // "Salted__", one line
    expect(again).not.toBe(stored); // a fresh salt each time
    expect(opensslDecrypt(stored, TEST_SECRET_KEY)).toBe(PLAIN_TEXTS[i]);
  });

  const fromOpenssl = PLAIN_TEXTS.map((text) => opensslEncrypt(text, TEST_SECRET_KEY));
  expect(await inModules(page, (m, stored) => stored.map(m.decryptField), fromOpenssl)).toEqual(PLAIN_TEXTS);
});

test("failures give null and a console entry", async ({ openApp, consoleErrors }) => {
  const page = await openApp();
  const notUtf8 = opensslEncrypt(Buffer.from([0xff, 0xfe, 0x41]), TEST_SECRET_KEY);
  const results = await inModules(page, (m, stored) => {
    const undecodable = m.decryptField(stored);
    window.CryptoJS = undefined; // the library failed to load
    return { undecodable, encrypted: m.encryptField("a@b.pl"), decrypted: m.decryptField(stored) };
  }, notUtf8);
  expect(results).toEqual({ undecodable: null, encrypted: null, decrypted: null });
  expect(consoleErrors.filter((text) => text.startsWith("Encrypt error"))).toHaveLength(1);
  expect(consoleErrors.filter((text) => text.startsWith("Decrypt error"))).toHaveLength(2);
});

test("a text stored under another passphrase never decrypts: null and a console entry", async ({ openApp, consoleErrors }) => {
  const page = await openApp();
  const TRIES = 300;
  const decrypted = await inModules(page, (m, tries) => {
    const results = [];
    for (let i = 0; i < tries; i++) {
      // A fresh random salt each time; the plain texts span one to three blocks.
      const stored = CryptoJS.AES.encrypt("ala" + "@".repeat(i % 40) + "example.pl", "another-passphrase-of-34-characters").toString();
      results.push(m.decryptField(stored));
    }
    return results;
  }, TRIES);
  expect(decrypted.filter((text) => text !== null)).toEqual([]);
  expect(consoleErrors.filter((text) => text.startsWith("Decrypt error"))).toHaveLength(TRIES);
});
