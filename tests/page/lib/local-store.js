// One local store process over a temporary repository, with helpers to seed and read back
// stored files and to drive its test hooks.
const { execFile } = require("child_process");
const fs = require("fs");
const path = require("path");
const { promisify } = require("util");
const { startStore } = require("../../store/lib/store-process");

const execFileAsync = promisify(execFile);

// Fixed identity of every test store; the mail keys match the page's test settings.
const STORE_IDENTITY = { token: "plotnix-test-token", owner: "plotnix", name: "plotnix-data" };
const MAIL_SETTINGS = {
  publicKey: "testPublicKey0017",
  serviceId: "service_test",
  templateId: "template_test",
};

class LocalStore {
  constructor(storeProcess) {
    this.storeProcess = storeProcess;
    this.repoDir = storeProcess.repoDir;
    this.apiRoot = storeProcess.apiRoot;
    this.token = storeProcess.token;
    this.owner = storeProcess.owner;
    this.name = storeProcess.name;
  }

  // A store with test hooks over a new repository in a fresh temporary folder, on a free
  // port unless `port` is given; `settings` replace the fixed identity (startStore's names).
  static async start(extraArgs = [], { port = 0, settings = {} } = {}) {
    const storeProcess = await startStore({
      settings: {
        ...STORE_IDENTITY,
        emailPublicKey: MAIL_SETTINGS.publicKey,
        emailService: MAIL_SETTINGS.serviceId,
        emailTemplate: MAIL_SETTINGS.templateId,
        ...settings,
      },
      port,
      testHooks: true,
      extraArgs,
    });
    return new LocalStore(storeProcess);
  }

  async stop() {
    await this.storeProcess.stop();
    fs.rmSync(path.dirname(this.repoDir), { recursive: true, force: true });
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

  // The stored bytes of a file on the default branch, or null when it is absent. Read from the
  // repository itself: raw addresses serve attachments only, and a read through the API would
  // enter the request log and take the faults a test has queued.
  async readBytes(filePath) {
    const git = (...args) => execFileAsync("git", ["-c", "safe.directory=*", "-C", this.repoDir, ...args],
      { encoding: "buffer", maxBuffer: 256 * 1024 * 1024 });
    const object = `main:${filePath}`;
    try {
      await git("cat-file", "-e", object);
    } catch {
      return null; // no such file, or no commit yet
    }
    return (await git("cat-file", "blob", object)).stdout;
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

  // Paths of the files stored on the default branch under `folder` (the store lists no folders).
  async storedPaths(folder) {
    try {
      const { stdout } = await execFileAsync("git", [
        "-c", "safe.directory=*", "-C", this.repoDir, "ls-tree", "-r", "--name-only", "main", "--", folder,
      ]);
      return stdout.split("\n").filter((line) => line !== "");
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
  // `status` unless it is 0, with `message` as the answer's message and `headers` added to the
  // answer when given.
  inject({ method, path: requestPath, status = 0, count = 1, delayMs = 0, message, headers }) {
    return this.hook("POST", "faults", { method, path: requestPath, status, count, delayMs, message, ...(headers ? { headers } : {}) });
  }

  requests() { return this.hook("GET", "requests"); }
  outbox() { return this.hook("GET", "outbox"); }
  reset() { return this.hook("POST", "reset"); }
}

module.exports = { LocalStore, MAIL_SETTINGS };
