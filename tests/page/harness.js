// Playwright's test with the fixtures every page test shares: a fresh local store, the
// page's settings pointing at it, the assembled site served with those settings, and the
// dialogs and console errors the page produced.
const base = require("@playwright/test");
const { LocalStore } = require("./lib/local-store");
const { pageSettingsFor } = require("./lib/page-settings");
const { SiteServer } = require("./lib/site-server");

// Fixed values of the test deployment; the field passphrase has the deployed length (34).
const TEST_SECRET_KEY = "plotnix-test-field-passphrase-0034";

const test = base.test.extend({
  storeArgs: [[], { option: true }],

  store: async ({ storeArgs }, use) => {
    const store = await LocalStore.start(storeArgs);
    try {
      await use(store);
    } finally {
      await store.stop();
    }
  },

  settings: async ({ store }, use) => {
    await use(pageSettingsFor(store, TEST_SECRET_KEY));
  },

  alerts: async ({ page }, use) => {
    const messages = [];
    page.on("dialog", (dialog) => {
      messages.push(dialog.message());
      dialog.accept().catch(() => {});
    });
    await use(messages);
  },

  consoleErrors: async ({ page }, use) => {
    const errors = [];
    page.on("console", (message) => {
      if (message.type() === "error") errors.push(message.text());
    });
    page.on("pageerror", (error) => errors.push(error.message));
    await use(errors);
  },

  // Serves the site with {...settings, ...overrides}, opens it and waits for the load event.
  // settingsText, when given, is the settings block's raw text (null: no block).
  // Dialogs are always answered and console errors always collected.
  openApp: async ({ page, settings, alerts, consoleErrors }, use) => {
    void alerts;
    void consoleErrors;
    const site = await new SiteServer().start();
    try {
      await use(async (overrides = {}, { settingsText } = {}) => {
        site.settings = { ...settings, ...overrides };
        site.settingsText = settingsText;
        await page.goto(site.url, { waitUntil: "load" });
        return page;
      });
    } finally {
      await site.stop();
    }
  },
});

module.exports = { test, expect: base.expect, TEST_SECRET_KEY };
