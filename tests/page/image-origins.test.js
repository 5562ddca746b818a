// Images that stored data points the page at come only from the deployment's raw-file host:
// a GIF message or GIF catalogue entry naming an address of another server on this machine
// is refused by the page's policy before any request leaves the browser, so no user can make
// other clients fetch (and so report reading) an address of his own.
const http = require("http");
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { seedAccounts, openSignedIn } = require("./lib/accounts");
const { messageRecord, seedShard, shardFor, openConversation } = require("./lib/chat");
const { TINY_GIF, gifRecord, seedCatalogue, seedGifImage } = require("./lib/gifs");

const ME = "PLX-100001";
const OLA = "PLX-100002";

// Another server on another loopback port that would serve a real GIF, counting requests.
async function startForeignImageServer() {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url);
    response.writeHead(200, { "Content-Type": "image/gif", "Access-Control-Allow-Origin": "*" }).end(TINY_GIF);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: (name) => `http://127.0.0.1:${server.address().port}/${name}`,
    requests,
    stop: () => { server.closeAllConnections(); return new Promise((r) => server.close(r)); },
  };
}

// Whether each image in `selector` has loaded, by its address, once every one has settled.
async function settledImages(page, selector) {
  const images = page.locator(selector);
  await expect.poll(() => images.evaluateAll((all) => all.length > 0 && all.every((img) => img.complete)))
    .toBe(true);
  return images.evaluateAll((all) => Object.fromEntries(all.map((img) => [img.getAttribute("src"), img.naturalWidth > 0])));
}

test("GIFs from the raw-file host load; GIFs of another server are refused before any request", async ({ page, store, openApp, consoleErrors }) => {
  const foreign = await startForeignImageServer();
  try {
    const own = await seedGifImage(store, "gifs/1700000000000_kot.gif");
    const tracker = foreign.url("track.gif?who=reader");
    await seedAccounts(store, TEST_SECRET_KEY, {
      users: [
        { id: ME, nick: "Ala", password: "x", friends: [OLA] },
        { id: OLA, nick: "Ola", password: "x", friends: [ME] },
      ],
    });
    const gifMessage = (id, fileUrl) => messageRecord({
      id, from: OLA, to: ME, type: "gif", text: "[GIF] kot", fileName: "kot", fileUrl, time: "2024-01-02T03:04:05.000Z",
    });
    await seedShard(store, shardFor("user", ME, OLA), [gifMessage("MSG-1", own), gifMessage("MSG-2", tracker)]);
    await seedCatalogue(store, [
      gifRecord({ id: "GIF-1-1", title: "kot", owner: OLA, url: own, path: "gifs/1700000000000_kot.gif" }),
      gifRecord({ id: "GIF-1-2", title: "śledzik", owner: OLA, url: foreign.url("catalogue.gif") }),
    ]);

    const signedIn = await openSignedIn(openApp, ME, "x");
    await openConversation(signedIn, "Ola");
    // The page draws stored addresses of another host as links only, never as images.
    expect(await settledImages(signedIn, "#chatMessages img")).toEqual({ [own]: true });
    await signedIn.getByRole("button", { name: "GIF", exact: true }).click();
    expect(await settledImages(signedIn, "#gifList img")).toEqual({ [own]: true });
    // And an image of another host that anything put into the page is refused by its policy.
    await signedIn.evaluate((addresses) => {
      for (const address of addresses) {
        const image = document.createElement("img");
        image.src = address;
        image.className = "foreign-probe";
        document.body.append(image);
      }
    }, [tracker, foreign.url("catalogue.gif")]);
    expect(await settledImages(signedIn, "img.foreign-probe"))
      .toEqual({ [tracker]: false, [foreign.url("catalogue.gif")]: false });

    expect(foreign.requests).toEqual([]);
    for (const address of [tracker, foreign.url("catalogue.gif")]) {
      expect(consoleErrors.some((text) => text.includes(address) && text.includes("Content Security Policy")),
        `${address} refused by the policy: ${consoleErrors.join("\n")}`).toBe(true);
    }
  } finally {
    await foreign.stop();
  }
});
