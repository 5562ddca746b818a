// Accounts for page tests: user records seeded straight into the store (encrypted e-mails,
// fast password digests), and the sign-in, registration and verification forms driven as a
// user drives them.
const crypto = require("crypto");
const { expect } = require("@playwright/test");
const { opensslEncrypt } = require("./openssl");
const { waitInModules } = require("./in-page");

const ACCOUNT_PATH = "kwverify.json";
// Iterations of seeded digests: the page checks a stored digest by its own count, so a low one
// keeps sign-ins in tests fast.
const SEED_PBKDF2_ITERATIONS = 1000;

// The page's current digest form, computed here: "pbkdf2-sha256-v2$ITERATIONS$SALT$HASH", the
// hash split by HKDF from the PBKDF2 output. An account seeded with it and no keys gets its
// keys at its first sign-in from the same cheap run.
function pbkdf2Digest(password, iterations = SEED_PBKDF2_ITERATIONS) {
  const salt = crypto.randomBytes(16);
  const master = crypto.pbkdf2Sync(Buffer.from(password, "utf8"), salt, iterations, 32, "sha256");
  const hash = Buffer.from(crypto.hkdfSync("sha256", master, Buffer.alloc(0), "plotnix-password-digest-2", 32));
  return ["pbkdf2-sha256-v2", iterations, salt.toString("base64"), hash.toString("base64")].join("$");
}

// Whether a stored digest is the current form and checks out against the password, by its own
// salt and iteration count.
function splitDigestMatches(stored, password) {
  const [scheme, iterations, salt, hash] = stored.split("$");
  const master = crypto.pbkdf2Sync(Buffer.from(password, "utf8"), Buffer.from(salt, "base64"), Number(iterations), 32, "sha256");
  const derived = Buffer.from(crypto.hkdfSync("sha256", master, Buffer.alloc(0), "plotnix-password-digest-2", 32));
  return scheme === "pbkdf2-sha256-v2" && derived.equals(Buffer.from(hash, "base64"));
}

// The earlier PBKDF2 form, whose stored hash is the PBKDF2 output itself.
function wholePbkdf2Digest(password, iterations = SEED_PBKDF2_ITERATIONS) {
  const salt = crypto.randomBytes(16);
  const hash = crypto.pbkdf2Sync(Buffer.from(password, "utf8"), salt, iterations, 32, "sha256");
  return ["pbkdf2-sha256", iterations, salt.toString("base64"), hash.toString("base64")].join("$");
}

// The old 32-bit digest, "h" and a number.
function legacyDigest(password) {
  let h = 0;
  for (let i = 0; i < password.length; i++) h = ((h << 5) - h + password.charCodeAt(i)) | 0;
  return "h" + Math.abs(h);
}

function emptyAccountDocument() {
  return { _meta: { blockedEmails: [], gifReports: [], msgReports: [] }, _groups: {} };
}

// A full user record in the order registration writes it. `user` gives `id` and may give
// `nick`, `email`, `birth` (plain; stored encrypted under `secretKey`), `password` (plain;
// stored as a fast PBKDF2 digest of the current form, the earlier PBKDF2 form when
// `wholeDigest` is true, or the 32-bit digest when `legacy` is true) and any member to override,
// such as `verified`, `banned` or `friends`. Members set to undefined are left out.
function digestOf(password, { legacy, wholeDigest }) {
  if (password === undefined) return "";
  if (legacy) return legacyDigest(password);
  return wholeDigest ? wholePbkdf2Digest(password) : pbkdf2Digest(password);
}

function userRecord(user, secretKey) {
  const { email, birth, password, legacy, wholeDigest, ...members } = user;
  const record = {
    id: user.id,
    nick: user.nick === undefined ? user.id : user.nick,
    email_enc: email === undefined ? null : opensslEncrypt(email, secretKey),
    birth_enc: birth === undefined ? null : opensslEncrypt(birth, secretKey),
    password: digestOf(password, { legacy, wholeDigest }),
    verified: true,
    verifyCode: null,
    friends: [],
    blockedUsers: [],
    groups: [],
    ownedGroups: [],
    moderatorGroups: [],
    status: "offline",
    avatar: "default",
    deleted: false,
    banned: false,
    createdAt: "2024-01-02T03:04:05.678Z",
  };
  for (const [name, value] of Object.entries(members)) {
    if (value === undefined) delete record[name];
    else record[name] = value;
  }
  return record;
}

// Writes the account document with these users (described as for userRecord), groups (records
// keyed by group ID) and blocked e-mails; returns the document as stored.
async function seedAccounts(store, secretKey, { users = [], groups = {}, blockedEmails = [] } = {}) {
  const doc = emptyAccountDocument();
  doc._meta.blockedEmails = blockedEmails;
  doc._groups = groups;
  for (const user of users) doc[user.id] = userRecord(user, secretKey);
  await store.seed(ACCOUNT_PATH, JSON.stringify(doc, null, 2), "seed accounts");
  return doc;
}

async function storedAccounts(store) {
  return JSON.parse(await store.readText(ACCOUNT_PATH));
}

// Opens the page and waits until start-up has read the account document and the catalogue.
async function openLoaded(openApp, overrides) {
  const page = await openApp(overrides);
  await waitInModules(page, (m) => m.gifsLoaded);
  return page;
}

// Signs in through the sign-in panel and returns once the application area shows and, unless
// `awaitSave` is false, the sign-in's own save (which runs behind the profile) is stored, so
// that it never takes a fault a test injects for a later request.
async function signIn(page, idOrEmail, password, { awaitSave = true } = {}) {
  await page.getByRole("button", { name: "🔑 Login" }).click();
  await page.locator("#loginUser").fill(idOrEmail);
  await page.locator("#loginPass").fill(password);
  await page.getByRole("button", { name: "Zaloguj" }).click();
  await expect(page.locator("#appArea")).toBeVisible({ timeout: 15_000 });
  if (awaitSave) await waitInModules(page, (m) => m.getUserById(m.currentUserId()).status === "online", null, { timeout: 15_000 });
}

// Opens the page, waits for the start-up reads and signs in.
async function openSignedIn(openApp, idOrEmail, password, overrides) {
  const page = await openLoaded(openApp, overrides);
  await signIn(page, idOrEmail, password);
  return page;
}

// Opens the registration panel and fills it; `robot: true` leaves the box unticked.
async function fillRegistration(page, { nick = "", email = "", password = "", birth = "", id = "", robot = false }) {
  await page.getByRole("button", { name: "📝 Register" }).click();
  await page.locator("#regNick").fill(nick);
  await page.locator("#regEmail").fill(email);
  await page.locator("#regPass").fill(password);
  await page.locator("#regBirth").fill(birth);
  await page.locator("#regId").fill(id);
  await page.locator("#regCaptcha").setChecked(!robot);
}

// Presses "Załóż konto" without waiting for the outcome.
async function pressRegister(page) {
  await page.getByRole("button", { name: "Załóż konto" }).click();
}

// The verification code of the latest mail to this address in the store's outbox.
async function mailedCode(store, email) {
  const mails = (await store.outbox()).filter((mail) => mail.template_params.user_email === email);
  if (mails.length === 0) throw new Error(`no mail to ${email} in the outbox`);
  return mails[mails.length - 1].template_params.code;
}

// Enters a code in the verification panel and presses "Zatwierdź kod".
async function submitCode(page, idOrEmail, code) {
  await page.locator("#verUser").fill(idOrEmail);
  await page.locator("#verCode").fill(code);
  await page.getByRole("button", { name: "Zatwierdź kod" }).click();
}

module.exports = {
  ACCOUNT_PATH,
  pbkdf2Digest,
  splitDigestMatches,
  wholePbkdf2Digest,
  legacyDigest,
  emptyAccountDocument,
  userRecord,
  seedAccounts,
  storedAccounts,
  openLoaded,
  signIn,
  openSignedIn,
  fillRegistration,
  pressRegister,
  mailedCode,
  submitCode,
};
