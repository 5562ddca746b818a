// Serves an assembled site on a fresh loopback port, with index.html's settings block
// replaced by the settings of the running test, or as the build wrote it; the page comes
// under the Content-Security-Policy the build makes for those settings.
const { spawnSync } = require("child_process");
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");

const SITE_DIR = path.resolve(process.env.PLOTNIX_SITE_DIR || path.join(__dirname, "../../../build/site"));
const POLICY_SCRIPT = path.join(__dirname, "../../../cmake/ContentSecurityPolicy.cmake");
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

// Same form as the build writes: JSON, with "<" escaped so the block cannot end early.
function settingsBlock(settings) {
  const json = JSON.stringify(settings).replace(/</g, "\\u003c");
  return `<script type="application/json" id="settings">${json}</script>`;
}

// settingsText, when given, is the block's whole text instead (null: no block at all).
function indexWithSettings(siteDir, settings, settingsText) {
  const page = fs.readFileSync(path.join(siteDir, "index.html"), "utf8");
  if (!SETTINGS_BLOCK.test(page)) throw new Error(`${siteDir}/index.html has no settings block`);
  let block = settingsBlock(settings);
  if (settingsText === null) block = "";
  else if (settingsText !== undefined) block = `<script type="application/json" id="settings">${settingsText}</script>`;
  return page.replace(SETTINGS_BLOCK, () => block);
}

// The policy the build's own step makes from these settings, as the launcher sends it; null
// when the step refuses them (settings that no build would accept).
function policyFor(settings) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "plotnix-policy-"));
  try {
    const deployFile = path.join(work, "deploy.json");
    const output = path.join(work, "policy.txt");
    fs.writeFileSync(deployFile, JSON.stringify(settings));
    const run = spawnSync(process.env.PLOTNIX_CMAKE || "cmake",
      [`-DDEPLOY_FILE=${deployFile}`, `-DOUTPUT=${output}`, "-P", POLICY_SCRIPT], { stdio: "ignore" });
    return run.status === 0 ? fs.readFileSync(output, "utf8") : null;
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// The policy built with this build's site, for pages served as built and for settings that
// no build would accept.
function builtPolicy() {
  return fs.readFileSync(`${SITE_DIR}.content-security-policy.txt`, "utf8");
}

// The site file for a request path, or null when it lies outside the site or is missing.
function siteFile(siteDir, requestPath) {
  const relative = decodeURIComponent(requestPath.split("?")[0]).replace(/^\/+/, "");
  const file = path.resolve(siteDir, relative === "" ? "index.html" : relative);
  if (file !== siteDir && !file.startsWith(siteDir + path.sep)) return null;
  return fs.existsSync(file) && fs.statSync(file).isFile() ? file : null;
}

class SiteServer {
  // asBuilt: serve index.html unchanged instead of with `settings`.
  constructor({ siteDir = SITE_DIR, asBuilt = false } = {}) {
    this.siteDir = path.resolve(siteDir);
    this.asBuilt = asBuilt;
    this.settings = {};
    this.settingsText = undefined;
    this.policies = new Map();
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
      const isIndex = file === path.join(this.siteDir, "index.html") && !this.asBuilt;
      const body = isIndex ? indexWithSettings(this.siteDir, this.settings, this.settingsText) : fs.readFileSync(file);
      const type = CONTENT_TYPES[path.extname(file)] || "application/octet-stream";
      const headers = { "Content-Type": type, "Cache-Control": "no-store" };
      if (file === path.join(this.siteDir, "index.html")) headers["Content-Security-Policy"] = this.policy();
      response.writeHead(200, headers).end(body);
    } catch (error) {
      response.writeHead(500, { "Content-Type": "text/plain" }).end(String(error));
    }
  }

  policy() {
    const key = this.asBuilt ? "" : JSON.stringify(this.settings);
    if (!this.policies.has(key)) this.policies.set(key, (!this.asBuilt && policyFor(this.settings)) || builtPolicy());
    return this.policies.get(key);
  }

  stop() {
    this.server.closeAllConnections();
    return new Promise((resolve) => this.server.close(resolve));
  }
}

module.exports = { SiteServer, SITE_DIR };
