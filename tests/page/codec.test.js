// The Base64 text codec, with the native Base64 functions and with the atob/btoa fallback.
const { test, expect } = require("./harness");
const { inModules } = require("./lib/in-page");

const ROUND_TRIP_TEXTS = [
  "",
  "Zażółć gęślą jaźń – ŻÓŁĆ",
  "emoji 🙂👍🏽 i nuta 𝄞, \"cudzysłów\" \\ tab\t nowa\nlinia",
  "x".repeat(70000) + "ą", // longer than the fallback's chunk of 0x8000 bytes
];

// Each mode with the browser's text for a character outside the Base64 alphabet.
const MODES = {
  native: {
    prepare: async () => {},
    badCharacter: "Found a character that cannot be part of a valid base64 string.",
  },
  fallback: {
    prepare: async (page) => page.evaluate(() => {
      delete Uint8Array.fromBase64;
      delete Uint8Array.prototype.toBase64;
    }),
    badCharacter: "Failed to execute 'atob' on 'Window': The string to be decoded is not correctly encoded.",
  },
};
const INVALID_UTF8 = "Failed to execute 'decode' on 'TextDecoder': The encoded data was not valid.";

for (const [mode, { prepare, badCharacter }] of Object.entries(MODES)) {
  test.describe(`codec (${mode})`, () => {
    test("round trip matches standard Base64 of UTF-8", async ({ openApp }) => {
      const page = await openApp();
      await prepare(page);
      const results = await inModules(page, (m, texts) => texts.map((text) => {
        const encoded = m.b64EncodeUnicode(text);
        return { encoded, decoded: m.b64DecodeUnicode(encoded) };
      }), ROUND_TRIP_TEXTS);
      results.forEach(({ encoded, decoded }, i) => {
        expect(encoded).toBe(Buffer.from(ROUND_TRIP_TEXTS[i], "utf8").toString("base64"));
        expect(decoded).toBe(ROUND_TRIP_TEXTS[i]);
      });
    });

    test("decoding keeps a BOM, skips white space and fails on bad input", async ({ openApp }) => {
      const page = await openApp();
      await prepare(page);
      const outcome = await inModules(page, (m, inputs) => inputs.map((input) => {
        try {
          return { text: m.b64DecodeUnicode(input) };
        } catch (error) {
          return { error: String(error && error.message) };
        }
      }), ["77u/e30=", "em\nHF vMOz\r\nxYLE\thw==", "e30*", "YW-J", "/w==", "wq"]);
      expect(outcome[0]).toEqual({ text: "\uFEFF{}" });
      expect(outcome[1]).toEqual({ text: "zażółć" });
      expect(outcome.slice(2)).toEqual([badCharacter, badCharacter, INVALID_UTF8, INVALID_UTF8].map((error) => ({ error })));
    });
  });
}
