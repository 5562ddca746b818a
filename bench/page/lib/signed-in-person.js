// A person signed in in a browser context of their own: the page loaded, the sign-in done by
// the page's own sign-in, and its save of status "online" stored.
const { inModules, waitInModules } = require('../../../tests/page/lib/in-page');

// `prepareContext(context)` runs before the page opens (init scripts, permissions).
async function signedInPerson(browser, site, { id, password, prepareContext = async () => {} }) {
  const context = await browser.newContext();
  await prepareContext(context);
  const page = await context.newPage();
  await page.goto(site.url, { waitUntil: 'load' });
  await waitInModules(page, (m) => m.gifsLoaded, null, { timeout: 120_000 });
  await inModules(page, async (m, who) => {
    document.getElementById('loginUser').value = who.id;
    document.getElementById('loginPass').value = who.password;
    await m.login();
  }, { id, password });
  await waitInModules(page, (m) => m.currentUserId() !== null && m.getUserById(m.currentUserId()).status === 'online', null, { timeout: 120_000 });
  return { id, page, context };
}

module.exports = { signedInPerson };
