// Browser tests of the page: Debian's Chromium, headless, never a downloaded browser.
const os = require("os");
const path = require("path");
const { defineConfig } = require("@playwright/test");

module.exports = defineConfig({
  testDir: __dirname,
  testMatch: "**/*.test.js",
  outputDir: path.join(os.tmpdir(), "plotnix-page-test-results"),
  workers: 2,
  reporter: "list",
  timeout: 30_000,
  expect: { timeout: 5_000 },
  use: {
    browserName: "chromium",
    headless: true,
    launchOptions: {
      executablePath: process.env.PLOTNIX_CHROMIUM || "/usr/bin/chromium",
      args: [
        "--disable-gpu",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
      ],
    },
  },
});
