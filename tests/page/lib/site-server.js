// Serves an assembled site on a fresh loopback port, with index.html's settings block filled
// with the settings of the running test; the page comes under the
// Content-Security-Policy the launcher builds for those settings. Block and policy come from
// the launcher's own code (plotnix-page-settings), never from a copy of its rules.
const { spawnSync } = require("child_process");
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");

const SITE_DIR = path.resolve(process.env.PLOTNIX_SITE_DIR || path.join(__dirname, "../../../build/site"));
const PAGE_SETTINGS_BIN = path.resolve(process.env.PLOTNIX_PAGE_SETTINGS_BIN
  || path.join(__dirname, "../../../build/launcher/plotnix-page-settings"));
// The policy for settings the launcher would refuse (it serves them never; a test may, to see
// how the page copes): that of the committed local deployment.
const FALLBACK_SETTINGS_FILE = path.join(__dirname, "../../../deploy/local.json");
const SETTINGS_BLOCK = /<script type="application\/json" id="settings">[^<]*<\/script>/;
const CONTENT_TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".png": "image/png",
  ".gif": "image/gif",
  ".svg": "image/svg+xml",
};

// What the launcher would serve for these settings: { block, policy, problems } (policy null
// when it would refuse them).
function launcherView(settingsFile) {
  const run = spawnSync(PAGE_SETTINGS_BIN, [settingsFile], { encoding: "utf8" });
  if (run.status !== 0) throw new Error(`${PAGE_SETTINGS_BIN} ${settingsFile}: ${run.error || run.stderr}`);
  return JSON.parse(run.stdout);
}

function launcherViewOf(settings) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "plotnix-settings-"));
  try {
    const settingsFile = path.join(work, "config.json");
    fs.writeFileSync(settingsFile, JSON.stringify(settings));
    return launcherView(settingsFile);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

let fallbackPolicy = null;
function policyOf(view) {
  if (view.policy !== null) return view.policy;
  if (fallbackPolicy === null) fallbackPolicy = launcherView(FALLBACK_SETTINGS_FILE).policy;
  return fallbackPolicy;
}

// settingsText, when given, is the block's whole text instead (null: no block at all).
function indexWithSettings(siteDir, blockText, settingsText) {
  const page = fs.readFileSync(path.join(siteDir, "index.html"), "utf8");
  if (!SETTINGS_BLOCK.test(page)) throw new Error(`${siteDir}/index.html has no settings block`);
  const text = settingsText === undefined ? blockText : settingsText;
  const block = text === null ? "" : `<script type="application/json" id="settings">${text}</script>`;
  return page.replace(SETTINGS_BLOCK, () => block);
}

// The site file for a request path, or null when it lies outside the site or is missing.
function siteFile(siteDir, requestPath) {
  const relative = decodeURIComponent(requestPath.split("?")[0]).replace(/^\/+/, "");
  const file = path.resolve(siteDir, relative === "" ? "index.html" : relative);
  if (file !== siteDir && !file.startsWith(siteDir + path.sep)) return null;
  return fs.existsSync(file) && fs.statSync(file).isFile() ? file : null;
}

class SiteServer {
  constructor({ siteDir = SITE_DIR } = {}) {
    this.siteDir = path.resolve(siteDir);
    this.settings = {};
    this.settingsText = undefined;
    this.views = new Map();
    this.server = http.createServer((request, response) => this.answer(request, response));
  }

  async start() {
    await new Promise((resolve) => this.server.listen(0, "127.0.0.1", resolve));
    this.url = `http://127.0.0.1:${this.server.address().port}/`;
    return this;
  }

  answer(request, response) {
    try {
      const file = siteFile(this.siteDir, request.url);
      if (!file) {
        response.writeHead(404, { "Content-Type": "text/plain" }).end("not found");
        return;
      }
      const isIndex = file === path.join(this.siteDir, "index.html");
      const view = isIndex ? this.launcherView() : null;
      const body = isIndex ? indexWithSettings(this.siteDir, view.block, this.settingsText) : fs.readFileSync(file);
      const type = CONTENT_TYPES[path.extname(file)] || "application/octet-stream";
      const headers = { "Content-Type": type, "Cache-Control": "no-store" };
      if (isIndex) headers["Content-Security-Policy"] = policyOf(view);
      response.writeHead(200, headers).end(body);
    } catch (error) {
      response.writeHead(500, { "Content-Type": "text/plain" }).end(String(error));
    }
  }

  launcherView() {
    const key = JSON.stringify(this.settings);
    if (!this.views.has(key)) this.views.set(key, launcherViewOf(this.settings));
    return this.views.get(key);
  }

  stop() {
    this.server.closeAllConnections();
    return new Promise((resolve) => this.server.close(resolve));
  }
}

module.exports = { SiteServer, SITE_DIR };
