const { test, expect } = require("./harness");

test.describe("harness", () => {
  test("seeds, reads back and logs through the local store", async ({ store }) => {
    expect(await store.readText("notes/a.txt")).toBeNull();
    await store.seed("notes/a.txt", "zażółć 🙂", "first");
    await store.seed("notes/a.txt", "drugi", "second");
    expect(await store.readText("notes/a.txt")).toBe("drugi");
    expect(await store.commitMessages()).toEqual(["second", "first"]);

    await store.inject({ method: "GET", path: store.contentsPath("notes/a.txt"), status: 500 });
    const failed = await fetch(store.contentsUrl("notes/a.txt"), {
      headers: { Authorization: `Bearer ${store.token}` },
    });
    expect(failed.status).toBe(500);
    expect((await store.requests()).some((r) => r.path === store.contentsPath("notes/a.txt") && r.status === 500)).toBe(true);
  });

  test("serves the site with the test's settings block", async ({ openApp, settings }) => {
    const page = await openApp({ GITHUB_REPO: "</script><b>x" });
    const block = JSON.parse(await page.locator("#settings").textContent());
    expect(block).toEqual({ ...settings, GITHUB_REPO: "</script><b>x" });
  });
});
