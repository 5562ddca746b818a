// Runs code inside the page with its modules at hand. The page's modules define no globals,
// so a test reads and calls them through `m`: every module under web/js/ imported in the page
// (the same instances the page runs), merged into one view whose members are the modules'
// live exports. The wrappers are expression strings, so they run the same under any content
// security policy the page sets.
const fs = require("fs");
const path = require("path");

const WEB_JS = path.join(__dirname, "../../../web/js");

// Every module of the page by its address, except the worker, which runs apart from the page.
function pageModules(folder = WEB_JS, prefix = "/js") {
  const found = [];
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const address = `${prefix}/${entry.name}`;
    if (entry.isDirectory()) found.push(...pageModules(path.join(folder, entry.name), address));
    else if (entry.name.endsWith(".js") && !entry.name.endsWith("-worker.js")) found.push(address);
  }
  return found.sort();
}

const PAGE_MODULES = pageModules();

// An expression that resolves to the merged view of the page's modules; a name no module
// exports throws, so a misspelt name fails loudly instead of reading as undefined.
const MODULES_EXPRESSION = `(async () => {
  const namespaces = await Promise.all(${JSON.stringify(PAGE_MODULES)}.map((address) => import(address)));
  return new Proxy({}, {
    get(_, name) {
      if (typeof name === "symbol" || name === "then") return undefined; // not a thenable
      for (const namespace of namespaces) if (name in namespace) return namespace[name];
      throw new Error("no page module exports " + String(name));
    },
  });
})()`;

// Runs fn(m, arg) in the page and resolves its result (a thrown error rejects).
function inModules(page, fn, arg) {
  return page.evaluate(`(async () => (${fn})(await ${MODULES_EXPRESSION}, ${JSON.stringify(arg)}))()`);
}

// Runs fn(m, arg) in the page and returns { value } or { error: message }, so a test can
// check a thrown error's exact text.
function inPage(page, fn, arg) {
  return page.evaluate(`(async () => {
    try {
      return { value: await (${fn})(await ${MODULES_EXPRESSION}, ${JSON.stringify(arg)}) };
    } catch (error) {
      return { error: error.message };
    }
  })()`);
}

// Waits until fn(m, arg) is truthy in the page (checked again every 50 ms, across reloads);
// resolves its value.
async function waitInModules(page, fn, arg, { timeout = 30_000 } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    let value;
    try {
      value = await inModules(page, fn, arg);
    } catch (error) {
      if (!/Execution context was destroyed|navigation|Cannot find context/i.test(error.message)) throw error;
    }
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`waited ${timeout} ms for ${fn}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

module.exports = { PAGE_MODULES, inModules, inPage, waitInModules };
