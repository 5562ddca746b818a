// More people at once: a second browser window (its own context: its own storage and cache) on
// the same site as a page already open.
const { waitInModules } = require("./in-page");

// Opens the site of `first` in a new context, answers its dialogs and waits for its start-up
// reads; resolves { page, close() }.
async function otherWindow(browser, first) {
  const context = await browser.newContext();
  const page = await context.newPage();
  page.on("dialog", (dialog) => dialog.accept().catch(() => {}));
  await page.goto(first.url(), { waitUntil: "load" });
  await waitInModules(page, (m) => m.gifsLoaded);
  return { page, close: () => context.close() };
}

module.exports = { otherWindow };
