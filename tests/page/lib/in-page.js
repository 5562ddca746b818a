// Runs an async function in the page and returns { value } or { error: message }, so a
// test can check a thrown error's exact text. The wrapper is an expression string, so it
// runs the same under any content security policy the page sets.
function inPage(page, fn, arg) {
  return page.evaluate(`(async () => {
    try {
      return { value: await (${fn})(${JSON.stringify(arg)}) };
    } catch (error) {
      return { error: error.message };
    }
  })()`);
}

module.exports = { inPage };
