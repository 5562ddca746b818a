// One local store process over a temporary repository, with helpers to seed and read back
// stored files and to drive its test hooks.
const { spawn, execFile } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { promisify } = require("util");

const execFileAsync = promisify(execFile);

const STORE_BIN = process.env.PLOTNIX_STORE_BIN || "/work/main/build/store/plotnix-store";
const START_TIMEOUT_MS = 15_000;

// Fixed identity of every test store; the mail keys match the page's test settings.
const STORE_IDENTITY = { token: "plotnix-test-token", owner: "plotnix", name: "plotnix-data" };
const MAIL_SETTINGS = {
  publicKey: "testPublicKey0017",
  serviceId: "service_test",
  templateId: "template_test",
};

function waitForListening(child, stderrText) {
  return new Promise((resolve, reject) => {
    let buffered = "";
    const timer = setTimeout(() => fail(new Error("plotnix-store did not report its address in time")), START_TIMEOUT_MS);
    function fail(error) {
      clearTimeout(timer);
      reject(error);
    }
    child.on("error", (error) => fail(new Error(`plotnix-store could not start (${STORE_BIN}): ${error.message}`)));
    child.on("exit", (code) => fail(new Error(`plotnix-store exited with ${code} before listening: ${stderrText()}`)));
    child.stdout.on("data", (chunk) => {
      buffered += chunk;
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(buffered);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
  });
}

class LocalStore {
  constructor(child, root, repoDir) {
    this.child = child;
    this.root = root;
    this.repoDir = repoDir;
    this.token = STORE_IDENTITY.token;
    this.owner = STORE_IDENTITY.owner;
    this.name = STORE_IDENTITY.name;
    this.apiRoot = "";
    this.stdout = "";
    this.stderr = "";
  }

  static async start(extraArgs = []) {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), "plotnix-store-"));
    const repoDir = path.join(root, "repo");
    const args = [
      "--repo", repoDir, "--port", "0",
      "--token", STORE_IDENTITY.token, "--owner", STORE_IDENTITY.owner, "--name", STORE_IDENTITY.name,
      "--email-public-key", MAIL_SETTINGS.publicKey,
      "--email-service", MAIL_SETTINGS.serviceId,
      "--email-template", MAIL_SETTINGS.templateId,
      "--test-hooks", ...extraArgs,
    ];
    const child = spawn(STORE_BIN, args, { stdio: ["ignore", "pipe", "pipe"] });
    const store = new LocalStore(child, root, repoDir);
    child.stdout.setEncoding("utf8");
    child.stderr.setEncoding("utf8");
    child.stdout.on("data", (chunk) => { store.stdout += chunk; });
    child.stderr.on("data", (chunk) => { store.stderr += chunk; });
    try {
      store.apiRoot = await waitForListening(child, () => store.stderr);
    } catch (error) {
      await store.stop();
      throw error;
    }
    return store;
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      const exited = new Promise((resolve) => this.child.once("exit", resolve));
      this.child.kill("SIGTERM");
      await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, 3000))]);
      if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill("SIGKILL");
    }
    fs.rmSync(this.root, { recursive: true, force: true });
  }

  // The request path of a file's contents address, as the fault hooks and request log name it.
  contentsPath(filePath) {
    return `/repos/${this.owner}/${this.name}/contents/${filePath}`;
  }

  contentsUrl(filePath) {
    return this.apiRoot + this.contentsPath(filePath);
  }

  async api(method, url, body) {
    const headers = { Authorization: `Bearer ${this.token}`, Accept: "application/vnd.github+json" };
    if (body !== undefined) headers["Content-Type"] = "application/json";
    return fetch(url, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  }

  async expectOk(response, what) {
    if (!response.ok) throw new Error(`${what}: ${response.status} ${await response.text()}`);
    return response;
  }

  // Writes one file as one commit through the contents API (replacing it when present).
  async seed(filePath, textOrBuffer, message = `seed ${filePath}`) {
    const current = await this.api("GET", this.contentsUrl(filePath));
    const body = { message, content: Buffer.from(textOrBuffer).toString("base64") };
    if (current.status === 200) body.sha = (await current.json()).sha;
    else if (current.status !== 404) await this.expectOk(current, `seed read of ${filePath}`);
    const answer = await this.expectOk(await this.api("PUT", this.contentsUrl(filePath), body), `seed of ${filePath}`);
    return (await answer.json()).content.sha;
  }

  // The stored bytes of a file on the default branch, or null when it is absent.
  async readBytes(filePath) {
    const answer = await fetch(`${this.apiRoot}/raw/${this.owner}/${this.name}/main/${filePath}`);
    if (answer.status === 404) return null;
    await this.expectOk(answer, `raw read of ${filePath}`);
    return Buffer.from(await answer.arrayBuffer());
  }

  async readText(filePath) {
    const bytes = await this.readBytes(filePath);
    return bytes === null ? null : bytes.toString("utf8");
  }

  // Commit messages of the default branch, newest first.
  async commitMessages() {
    try {
      const { stdout } = await execFileAsync("git", [
        "-c", "safe.directory=*", "-C", this.repoDir, "log", "main", "--format=%B%x00",
      ]);
      return stdout.split("\0").map((message) => message.trim()).filter((message) => message !== "");
    } catch {
      return []; // no commit yet
    }
  }

  async hook(method, hookPath, body) {
    const answer = await this.expectOk(await this.api(method, `${this.apiRoot}/__test/${hookPath}`, body), `test hook ${hookPath}`);
    const text = await answer.text();
    return text === "" ? null : JSON.parse(text);
  }

  // The next `count` requests with this method and exact path wait `delayMs`, then answer
  // `status` unless it is 0.
  inject({ method, path: requestPath, status = 0, count = 1, delayMs = 0 }) {
    return this.hook("POST", "faults", { method, path: requestPath, status, count, delayMs });
  }

  requests() { return this.hook("GET", "requests"); }
  outbox() { return this.hook("GET", "outbox"); }
  reset() { return this.hook("POST", "reset"); }
}

module.exports = { LocalStore, MAIL_SETTINGS };
