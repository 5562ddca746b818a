// A page of another origin on this machine, in the same browser, while the client's store
// runs: it can neither read nor write the store, nor send a mail through it, nor embed its
// raw files; the client's own page can.
const http = require("http");
const { test, expect } = require("./harness");

// Another site's page: 127.0.0.2 is this machine too, but another origin and another site.
async function startOtherSite() {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" }).end("<!doctype html><title>other</title>");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.2", resolve));
  return { url: `http://127.0.0.2:${server.address().port}/`, stop: () => new Promise((r) => server.close(r)) };
}

// Everything a page script might try against the store, each result as a short text.
async function tryTheStore(page, store) {
  return page.evaluate(async ({ apiRoot, owner, name, token }) => {
    const contents = `${apiRoot}/repos/${owner}/${name}/contents/kwverify.json`;
    const outcome = (promise) => promise.then(
      async (response) => (response.type === "opaque" ? "opaque" : `${response.status} ${(await response.text()).slice(0, 20)}`),
      () => "blocked");
    const image = (src) => new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve("loaded");
      img.onerror = () => resolve("blocked");
      img.src = src;
    });
    return {
      read: await outcome(fetch(contents, { headers: { Authorization: `Bearer ${token}` }, cache: "no-store" })),
      write: await outcome(fetch(contents, {
        method: "PUT",
        headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
        body: JSON.stringify({ message: "overwritten", content: btoa("{}") }),
      })),
      mail: await outcome(fetch(`${apiRoot}/api/v1.0/email/send`, {
        method: "POST", mode: "no-cors", headers: { "Content-Type": "text/plain" },
        body: JSON.stringify({ user_id: "testPublicKey0017", service_id: "service_test", template_id: "template_test",
          template_params: { user_email: "victim@example.test", code: "000000" } }),
      })),
      image: await image(`${apiRoot}/raw/${owner}/${name}/main/uploads/pixel.gif`),
    };
  }, { apiRoot: store.apiRoot, owner: store.owner, name: store.name, token: store.token });
}

test("a page of another origin cannot read, write, mail through or embed from the store", async ({ page, store, openApp }) => {
  const pixel = Buffer.from("R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw==", "base64");
  await store.seed("kwverify.json", "{}");
  await store.seed("uploads/pixel.gif", pixel);
  const commits = (await store.commitMessages()).length;

  const other = await startOtherSite();
  try {
    await page.goto(other.url);
    expect(await tryTheStore(page, store)).toEqual({
      read: "blocked", write: "blocked", mail: "opaque", image: "blocked",
    });
  } finally {
    await other.stop();
  }
  expect((await store.commitMessages()).length).toBe(commits);
  expect(await store.outbox()).toEqual([]);

  // The same script from the client's own page reaches everything.
  await openApp();
  const own = await tryTheStore(page, store);
  expect(own.read).toMatch(/^200 /);
  expect(own.write).toMatch(/^422 /); // no sha for an existing file: the store's own refusal
  expect(own.image).toBe("loaded");
  expect(await store.outbox()).toHaveLength(1);
});
