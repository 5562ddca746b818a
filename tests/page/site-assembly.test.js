// The build step that writes a deployment's settings into the page (cmake/AssembleSite.cmake),
// run on deployment files of its own; the assembled page must read back exactly the file's values.
const { spawnSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { test, expect } = require("./harness");
const { SiteServer } = require("./lib/site-server");
const { inModules } = require("./lib/in-page");

const ROOT = path.resolve(__dirname, "../..");
const CMAKE = process.env.PLOTNIX_CMAKE || "cmake";

// Runs the build step on a deployment file holding `deployText`; { status, output, siteDir }.
function assembleSite(deployText) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "plotnix-assembly-"));
  const deployFile = path.join(work, "deploy.json");
  fs.writeFileSync(deployFile, deployText);
  const siteDir = path.join(work, "site");
  const run = spawnSync(CMAKE, [
    `-DWEB_DIR=${path.join(ROOT, "web")}`,
    `-DNODE_MODULES=${path.join(ROOT, "node_modules")}`,
    `-DDEPLOY_FILE=${deployFile}`,
    `-DOUT_DIR=${siteDir}`,
    `-DSTAMP=${path.join(work, "site.stamp")}`,
    "-P", path.join(ROOT, "cmake", "AssembleSite.cmake"),
  ], { encoding: "utf8" });
  return { status: run.status, output: run.stdout + run.stderr, siteDir, work };
}

// The settings as the page's scripts see them.
function pageSettings(page) {
  return inModules(page, (m) => ({
    GITHUB_TOKEN: m.GITHUB_TOKEN, GITHUB_OWNER: m.GITHUB_OWNER, GITHUB_REPO: m.GITHUB_REPO, GITHUB_API_ROOT: m.GITHUB_API_ROOT, GITHUB_RAW_ROOT: m.GITHUB_RAW_ROOT, SECRET_KEY: m.SECRET_KEY,
    EMAILJS_PUBLIC_KEY: m.EMAILJS_PUBLIC_KEY, EMAILJS_SERVICE_ID: m.EMAILJS_SERVICE_ID, EMAILJS_TEMPLATE_ID: m.EMAILJS_TEMPLATE_ID, EMAILJS_ORIGIN: m.EMAILJS_ORIGIN,
  }));
}

const committed = (name) => fs.readFileSync(path.join(ROOT, "deploy", name), "utf8");

// The example's "<...>" placeholders filled in with values that hold "<", "\" and '"'.
function filledExample() {
  const example = JSON.parse(committed("hosted.example.json"));
  for (const [name, value] of Object.entries(example)) {
    if (/^<.*>$/.test(value)) example[name] = `${name.toLowerCase()}<x>\\"${name}"\\n</script>`;
  }
  return JSON.stringify(example, null, 2);
}

// Written by hand: escaped line feeds and quotes, backslashes, escaped and raw non-ASCII
// text, "</script>", an HTML comment opener, and what CMake would read as variables or lists.
const HAND_WRITTEN = String.raw`{
  "GITHUB_TOKEN": "tok</script><script>alert(1)</script>",
  "GITHUB_OWNER": "wła\u015bciciel \"żółw\" 🙂",
  "GITHUB_REPO": "repo\\n\\u003c\\\\",
  "GITHUB_API_ROOT": "http://127.0.0.1:9/a<b<!--c",
  "GITHUB_RAW_ROOT": "line 1\nline 2\r\n\ttab",
  "SECRET_KEY": "pass\\word\"with\\\\slashes\/ok",
  "EMAILJS_PUBLIC_KEY": "\u003c/script\u003e",
  "EMAILJS_SERVICE_ID": "${"$"}{CMAKE_COMMAND} \\1 $1 ;a;b; [[x]]",
  "EMAILJS_TEMPLATE_ID": "\u2028\u2029 \ud83d\ude00",
  "EMAILJS_ORIGIN": ""
}
`;

const DEPLOYMENTS = [
  ["deploy/local.json", committed("local.json")],
  ["deploy/hosted.example.json", committed("hosted.example.json")],
  ["deploy/hosted.example.json filled in", filledExample()],
  ["a hand-written file of awkward values", HAND_WRITTEN],
];

for (const [name, deployText] of DEPLOYMENTS) {
  test(`the page reads back exactly the settings of ${name}`, async ({ page, alerts }) => {
    void alerts; // the start-up reads fail against these addresses; their alert is answered
    const built = assembleSite(deployText);
    try {
      expect(built.status, built.output).toBe(0);
      const site = await new SiteServer({ siteDir: built.siteDir, asBuilt: true }).start();
      try {
        await page.goto(site.url, { waitUntil: "load" });
        const expected = JSON.parse(deployText);
        expect(await pageSettings(page)).toEqual(expected);
        expect(JSON.parse(await page.locator("#settings").textContent())).toEqual(expected);
      } finally {
        await site.stop();
      }
    } finally {
      fs.rmSync(built.work, { recursive: true, force: true });
    }
  });
}

test("the build refuses a deployment file with unusable settings, naming each of them", () => {
  const valid = JSON.parse(committed("local.json"));
  const { GITHUB_TOKEN, ...withoutToken } = valid;
  void GITHUB_TOKEN;
  const CASES = [
    [{ ...withoutToken, GITHUB_API_ROOT: "", SECRET_KEY: 34, EMAILJS_TEMPLATE_ID: null },
      ["GITHUB_TOKEN", "GITHUB_API_ROOT", "SECRET_KEY", "EMAILJS_TEMPLATE_ID"]],
    [{ ...valid, EMAILJS_ORIGIN: ["http://127.0.0.1:9"] }, ["EMAILJS_ORIGIN"]],
  ];
  for (const [settings, named] of CASES) {
    const built = assembleSite(JSON.stringify(settings, null, 2));
    fs.rmSync(built.work, { recursive: true, force: true });
    expect(built.status, built.output).toBe(1);
    // CMake wraps the message's lines.
    const listed = /missing, empty or not texts: ([A-Z_, ]+)/.exec(built.output.replace(/\s+/g, " "));
    expect(listed && listed[1].trim().split(", "), built.output).toEqual(named);
  }
  const notAnObject = assembleSite("[]");
  fs.rmSync(notAnObject.work, { recursive: true, force: true });
  expect(notAnObject.status, notAnObject.output).toBe(1);
  expect(notAnObject.output).toContain("is not a JSON object");
});
