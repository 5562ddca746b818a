// The client as users run it: the real launcher program (the end-to-end build, whose embedded
// page talks to a local store on a fixed port), started with a stand-in browser on PATH that
// records the address it was given; a local store on that port with the same identity; and
// Playwright's Chromium opening the recorded address. Dialogs and console errors are
// collected as in every page test.
const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { test: pageTest, expect } = require("../harness");
const { LocalStore } = require("../lib/local-store");

const BUILD_DIR = path.resolve(__dirname, "../../../build");
const LAUNCHER = process.env.PLOTNIX_E2E_LAUNCHER || path.join(BUILD_DIR, "tests/page/plotnix_e2e");
const DEPLOY_FILE = process.env.PLOTNIX_E2E_DEPLOY_FILE || path.join(BUILD_DIR, "tests/page/e2e-deploy.json");
// Another test (of this checkout or another) may hold the store's port for a while.
const PORT_WAIT_MS = 45_000;
const BROWSER_WAIT_MS = 5_000;
const APP_ADDRESS = /^--app=(http:\/\/127\.0\.0\.1:\d+\/)$/m;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function readDeployment() {
  if (!fs.existsSync(LAUNCHER) || !fs.existsSync(DEPLOY_FILE)) {
    throw new Error(`${LAUNCHER} or ${DEPLOY_FILE} is missing: build the target plotnix_e2e`);
  }
  return JSON.parse(fs.readFileSync(DEPLOY_FILE, "utf8"));
}

async function startStoreOnPort(port, settings) {
  const deadline = Date.now() + PORT_WAIT_MS;
  for (;;) {
    try {
      return await LocalStore.start([], { port, settings });
    } catch (error) {
      if (!error.message.includes("cannot listen on") || Date.now() > deadline) throw error;
      await sleep(250);
    }
  }
}

// The launcher with PATH holding only a stand-in "chromium" that writes its arguments, one per
// line, beside itself. No home folder, so it takes the settings built into it, unless
// `configJson` is given: then it finds that as the user's config.json.
class LauncherProcess {
  static async start({ configJson } = {}) {
    const bin = fs.mkdtempSync(path.join(os.tmpdir(), "plotnix-e2e-browser-"));
    const browser = path.join(bin, "chromium");
    fs.writeFileSync(browser, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n", { mode: 0o700 });
    const env = { PATH: bin };
    if (configJson !== undefined) {
      fs.mkdirSync(path.join(bin, "config", "plotnix"), { recursive: true });
      fs.writeFileSync(path.join(bin, "config", "plotnix", "config.json"), configJson, { mode: 0o600 });
      env.XDG_CONFIG_HOME = path.join(bin, "config");
    }
    const child = spawn(LAUNCHER, [], { env, stdio: ["ignore", "ignore", "pipe"] });
    const launcher = new LauncherProcess(child, bin);
    try {
      launcher.url = await launcher.recordedAddress(`${browser}.args`);
    } catch (error) {
      await launcher.stop();
      throw error;
    }
    return launcher;
  }

  constructor(child, bin) {
    this.child = child;
    this.bin = bin;
    this.stderr = "";
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (chunk) => { this.stderr += chunk; });
    this.exited = new Promise((resolve) => child.once("exit", resolve));
  }

  // The address of the app window the launcher asked the browser to open.
  async recordedAddress(argsFile) {
    const deadline = Date.now() + BROWSER_WAIT_MS;
    for (;;) {
      const recorded = fs.existsSync(argsFile) ? APP_ADDRESS.exec(fs.readFileSync(argsFile, "utf8")) : null;
      if (recorded) return recorded[1];
      if (this.child.exitCode !== null || Date.now() > deadline) {
        throw new Error(`the launcher started no browser; its log:\n${this.stderr}`);
      }
      await sleep(50);
    }
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      this.child.kill("SIGTERM");
      await this.exited;
    }
    fs.rmSync(this.bin, { recursive: true, force: true });
  }
}

const test = pageTest.extend({
  deployment: async ({}, use) => {
    await use(readDeployment());
  },

  // The local store that the launcher's page reads and writes.
  store: [async ({ deployment }, use) => {
    const store = await startStoreOnPort(Number(new URL(deployment.GITHUB_API_ROOT).port), {
      token: deployment.GITHUB_TOKEN,
      owner: deployment.GITHUB_OWNER,
      name: deployment.GITHUB_REPO,
      emailPublicKey: deployment.EMAILJS_PUBLIC_KEY,
      emailService: deployment.EMAILJS_SERVICE_ID,
      emailTemplate: deployment.EMAILJS_TEMPLATE_ID,
    });
    try {
      await use(store);
    } finally {
      await store.stop();
    }
  }, { timeout: PORT_WAIT_MS + 15_000 }],

  launcher: async ({ store }, use) => {
    void store; // up before the launcher, down after it
    const launcher = await LauncherProcess.start();
    try {
      await use(launcher);
    } finally {
      await launcher.stop();
    }
  },

  // Opens the address the launcher gave its browser and waits for the load event.
  openLaunched: async ({ page, launcher, alerts, consoleErrors }, use) => {
    void alerts;
    void consoleErrors;
    await use(async () => {
      await page.goto(launcher.url, { waitUntil: "load" });
      return page;
    });
  },
});

module.exports = { test, expect, LauncherProcess };
