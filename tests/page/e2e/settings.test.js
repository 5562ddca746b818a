// The settings as the real launcher serves them: the page reads back exactly the values of the
// config.json it was started with, however awkward, and a config.json that breaks a rule gives
// the setup page, in the client's look and under its own policy, instead of the client.
const fs = require("fs");
const path = require("path");
const { test, expect, LauncherProcess } = require("./harness");
const { inModules } = require("../lib/in-page");

const ROOT = path.resolve(__dirname, "../../..");
const committed = (name) => fs.readFileSync(path.join(ROOT, "deploy", name), "utf8");

// The settings as the page's modules see them.
function pageSettings(page) {
  return inModules(page, (m) => ({
    GITHUB_TOKEN: m.GITHUB_TOKEN, GITHUB_OWNER: m.GITHUB_OWNER, GITHUB_REPO: m.GITHUB_REPO, GITHUB_API_ROOT: m.GITHUB_API_ROOT, GITHUB_RAW_ROOT: m.GITHUB_RAW_ROOT, SECRET_KEY: m.SECRET_KEY,
    EMAILJS_PUBLIC_KEY: m.EMAILJS_PUBLIC_KEY, EMAILJS_SERVICE_ID: m.EMAILJS_SERVICE_ID, EMAILJS_TEMPLATE_ID: m.EMAILJS_TEMPLATE_ID, EMAILJS_ORIGIN: m.EMAILJS_ORIGIN,
  }));
}

// The example's "<...>" placeholders filled in with values that hold "<", "\" and '"'.
function filledExample() {
  const example = JSON.parse(committed("hosted.example.json"));
  for (const [name, value] of Object.entries(example)) {
    if (/^<.*>$/.test(value)) example[name] = `${name.toLowerCase()}<x>\\"${name}"\\n</script>`;
  }
  return JSON.stringify(example, null, 2);
}

// Written by hand, with a byte-order mark: escaped line feeds and quotes, backslashes, escaped
// and raw non-ASCII text, "</script>", an HTML comment opener, and what a build tool would read
// as variables or lists.
const HAND_WRITTEN = "\uFEFF" + String.raw`{
  "GITHUB_TOKEN": "tok</script><script>alert(1)</script>",
  "GITHUB_OWNER": "wła\u015bciciel \"żółw\" 🙂",
  "GITHUB_REPO": "repo\\n\\u003c\\\\",
  "GITHUB_API_ROOT": "http://127.0.0.1:9/a<b<!--c",
  "GITHUB_RAW_ROOT": "HTTP://127.0.0.1:9/raw/</script>",
  "SECRET_KEY": "pass\\word\"with\\\\slashes\/ok\nline 2\r\n\ttab",
  "EMAILJS_PUBLIC_KEY": "\u003c/script\u003e",
  "EMAILJS_SERVICE_ID": "${"$"}{CMAKE_COMMAND} \\1 $1 ;a;b; [[x]]",
  "EMAILJS_TEMPLATE_ID": "\u2028\u2029 \ud83d\ude00",
  "EMAILJS_ORIGIN": ""
}
`;

const CONFIGS = [
  ["deploy/local.json", committed("local.json")],
  ["deploy/hosted.example.json", committed("hosted.example.json")],
  ["deploy/hosted.example.json filled in", filledExample()],
  ["a hand-written file of awkward values", HAND_WRITTEN],
];

for (const [name, configJson] of CONFIGS) {
  test(`the page reads back exactly the settings of ${name}`, async ({ page, alerts }) => {
    void alerts; // the start-up reads fail against these addresses; their alert is answered
    const launcher = await LauncherProcess.start({ configJson });
    try {
      await page.goto(launcher.url, { waitUntil: "load" });
      const expected = JSON.parse(configJson.replace(/^\uFEFF/, ""));
      expect(await pageSettings(page)).toEqual(expected);
      expect(JSON.parse(await page.locator("#settings").textContent())).toEqual(expected);
      expect(launcher.stderr).not.toContain("refused");
    } finally {
      await launcher.stop();
    }
  });
}

test("a config.json that breaks a rule gives the setup page in the client's look, naming the setting", async ({ page, consoleErrors }) => {
  const settings = JSON.parse(committed("local.json"));
  const configJson = JSON.stringify({ ...settings, GITHUB_TOKEN: "secret-token-value", GITHUB_RAW_ROOT: "raw.example" });
  const launcher = await LauncherProcess.start({ configJson });
  try {
    const answer = await page.goto(launcher.url, { waitUntil: "load" });
    expect(answer.headers()["content-security-policy"]).not.toContain("script-src");
    expect(await page.title()).toBe("Plotnix Retro 2006 – ustawienia");
    expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe("rgb(44, 94, 155)");
    await expect(page.locator("#setupProblem li")).toHaveText(["Ustawienie GITHUB_RAW_ROOT nie jest zwykłym adresem http:// ani https://."]);
    await expect(page.locator("#setupProblem")).toContainText(/Odczytany plik: .*\/plotnix\/config\.json/);
    await expect(page.locator("#setupContents")).toContainText("Co musi zawierać config.json");
    expect(await page.content()).not.toContain("secret-token-value");
    expect(launcher.stderr).toMatch(/Settings in .*config\.json refused: GITHUB_RAW_ROOT is not a plain http or https address; serving the setup page\n/);
    expect(launcher.stderr).not.toContain("secret-token-value");
    expect(consoleErrors).toEqual([]);
  } finally {
    await launcher.stop();
  }
});
