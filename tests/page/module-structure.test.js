// The page's structure as the code states it: ES modules only, one entry, dependencies that run
// one way between the folders, nothing global but the two library wrappers, and a folder map
// in web/README.md that matches the tree. Reads the sources; needs no browser.
const fs = require("fs");
const path = require("path");
const { test, expect } = require("@playwright/test");

const WEB = path.join(__dirname, "../../web");
const JS = path.join(WEB, "js");
// Lower folders never import higher ones; main.js sits on top of everything.
const FOLDER_ORDER = ["libraries", "shell", "store", "accounts", "contacts", "chat", "gifs", "overview"];
const LIBRARY_WRAPPERS = ["libraries/crypto-js.js", "libraries/emailjs.js"];

function modules(folder = JS) {
  return fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) return modules(full);
    return entry.name.endsWith(".js") ? [path.relative(JS, full).split(path.sep).join("/")] : [];
  });
}

function importsOf(file) {
  const text = fs.readFileSync(path.join(JS, file), "utf8");
  return [...text.matchAll(/^\s*import\s[^;]*?from\s+"([^"]+)";/gms)]
    .map((match) => path.posix.normalize(path.posix.join(path.posix.dirname(file), match[1])));
}

const folderOf = (file) => (file.includes("/") ? file.split("/")[0] : "");
const rank = (file) => (folderOf(file) === "" ? FOLDER_ORDER.length : FOLDER_ORDER.indexOf(folderOf(file)));

test("every module sits in a known folder and imports only existing modules of its own or lower folders", () => {
  const all = modules();
  const existing = new Set(all);
  const wrongWay = [];
  for (const file of all) {
    expect(rank(file), `${file} is in no known folder`).toBeGreaterThanOrEqual(0);
    for (const target of importsOf(file)) {
      expect(existing.has(target), `${file} imports ${target}, which does not exist`).toBe(true);
      if (rank(target) > rank(file)) wrongWay.push(`${file} -> ${target}`);
    }
  }
  expect(wrongWay).toEqual([]);
  expect(all.filter((file) => folderOf(file) === "")).toEqual(["main.js"]);
});

test("no module defines a global but the library wrappers, and no classic script remains", () => {
  const offenders = [];
  for (const file of modules()) {
    if (LIBRARY_WRAPPERS.includes(file)) continue;
    const text = fs.readFileSync(path.join(JS, file), "utf8");
    if (/\b(window|globalThis|self)\.[A-Za-z_$][\w$]*\s*=[^=]/.test(text) || /"use strict"/.test(text)) offenders.push(file);
  }
  expect(offenders).toEqual([]);
  const page = fs.readFileSync(path.join(WEB, "index.html"), "utf8");
  const scripts = [...page.matchAll(/<script\b([^>]*)>/g)].map((match) => match[1].trim());
  expect(scripts).toEqual([
    'type="application/json" id="settings"',
    'src="vendor/email.min.js"',
    'src="vendor/crypto-js.js"',
    'type="module" src="js/main.js"',
  ]);
});

test("web/README.md maps every folder of the tree", () => {
  const readme = fs.readFileSync(path.join(WEB, "README.md"), "utf8");
  const folders = fs.readdirSync(JS, { withFileTypes: true }).filter((entry) => entry.isDirectory()).map((entry) => entry.name);
  expect(folders.sort()).toEqual([...FOLDER_ORDER].sort());
  for (const folder of folders) expect(readme, `web/README.md names js/${folder}/`).toContain(`js/${folder}/`);
});
