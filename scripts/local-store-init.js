'use strict';
// Gives a new local store the two files that every page reads at start-up (the empty account
// document and the empty GIF catalogue), so a first start reads them instead of logging two
// "not found" answers in the browser's console. Existing files are left untouched.
// Usage: node scripts/local-store-init.js SETTINGS.json (scripts/run.sh passes the config.json it writes)
const settings = require(require('node:path').resolve(process.argv[2]));

const INITIAL_FILES = {
  'kwverify.json': { _meta: { blockedEmails: [], gifReports: [], msgReports: [] }, _groups: {} },
  'gifs/gifs.json': [],
};

async function ensureFile(path, value) {
  const url = `${settings.GITHUB_API_ROOT}/repos/${settings.GITHUB_OWNER}/${settings.GITHUB_REPO}/contents/${path}`;
  const headers = { Authorization: `Bearer ${settings.GITHUB_TOKEN}`, Accept: 'application/vnd.github+json' };
  const read = await fetch(url, { headers });
  if (read.status !== 404) return;
  const content = Buffer.from(JSON.stringify(value, null, 2), 'utf8').toString('base64');
  const write = await fetch(url, {
    method: 'PUT',
    headers: { ...headers, 'Content-Type': 'application/json' },
    body: JSON.stringify({ message: 'Plotnix – new local store', content }),
  });
  if (!write.ok) throw new Error(`${path}: ${write.status} ${await write.text()}`);
}

(async () => {
  for (const [path, value] of Object.entries(INITIAL_FILES)) await ensureFile(path, value);
})().catch((error) => {
  console.error(`local-store-init: ${error.message}`);
  process.exit(1);
});
