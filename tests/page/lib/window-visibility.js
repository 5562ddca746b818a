// A hidden window, as a minimised app window is to the page: `document.visibilityState` reads
// "hidden" (or "visible" again) and the page is told by a visibilitychange event. Headless
// Chromium never hides a page by itself.
function setWindowHidden(page, hidden) {
  return page.evaluate((hide) => {
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (hide ? "hidden" : "visible") });
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);
}

module.exports = { setWindowHidden };
