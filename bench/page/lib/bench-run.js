// What the page benchmarks share: their command-line sizes, a local store and the assembled
// site with settings pointing at it, Debian's Chromium, and the machine's load beside the
// figures (other work on the machine stretches every figure; the load says how much).
const os = require('node:os');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '../../..');
process.env.PLOTNIX_STORE_BIN = process.env.PLOTNIX_STORE_BIN || path.join(ROOT, 'build/store/plotnix-store');
process.env.PLOTNIX_SITE_DIR = process.env.PLOTNIX_SITE_DIR || path.join(ROOT, 'build/site');

const { chromium } = require('@playwright/test');
const { LocalStore } = require('../../../tests/page/lib/local-store');
const { SiteServer } = require('../../../tests/page/lib/site-server');
const { pageSettingsFor } = require('../../../tests/page/lib/page-settings');

const SECRET_KEY = 'plotnix-bench-field-passphrase-034';

// The number after --NAME on the command line, else `fallback`.
function option(name, fallback) {
  const index = process.argv.indexOf(`--${name}`);
  return Number(index >= 0 ? process.argv[index + 1] : fallback);
}

// Whether --NAME stands on the command line.
function flag(name) {
  return process.argv.includes(`--${name}`);
}

function loadAverageText() {
  return os.loadavg().map((load) => load.toFixed(2)).join(' ');
}

function machineLine(browser) {
  return `cores: ${os.availableParallelism()} (${os.cpus()[0]?.model || 'unknown'}); load average `
    + `${loadAverageText()}; browser: ${browser.version()}`;
}

// Runs `measure({ store, site, browser })` with all three started (the store with `storeArgs`),
// stops them afterwards, and ends the process with an error's stack when anything fails.
async function runBenchmark(measure, { storeArgs = [] } = {}) {
  try {
    const store = await LocalStore.start(storeArgs);
    const site = await new SiteServer().start();
    site.settings = pageSettingsFor(store, SECRET_KEY);
    const browser = await chromium.launch({
      executablePath: process.env.PLOTNIX_CHROMIUM || '/usr/bin/chromium',
      args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
    });
    try {
      console.log(machineLine(browser));
      await measure({ store, site, browser });
    } finally {
      await browser.close();
      await site.stop();
      await store.stop();
    }
  } catch (error) {
    console.error(error);
    process.exit(1);
  }
}

module.exports = { SECRET_KEY, option, flag, loadAverageText, runBenchmark };
