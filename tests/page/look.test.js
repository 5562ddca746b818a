const path = require("path");
const { test, expect } = require("./harness");

const SCREENSHOT_FILE = path.join(__dirname, "..", "..", "docs", "sign-in.png");

// Computed values of a few properties of one element.
function styleOf(page, selector, properties) {
  return page.locator(selector).first().evaluate((element, names) => {
    const style = getComputedStyle(element);
    return Object.fromEntries(names.map((name) => [name, style.getPropertyValue(name)]));
  }, properties);
}

// Key elements of the 2006 look, as the browser computes them.
const EXPECTED_STYLES = [
  ["body", { "margin-top": "0px", "background-color": "rgb(44, 94, 155)", "font-size": "12px", color: "rgb(0, 0, 0)" }],
  ["#wrapper", { width: "900px", "margin-top": "20px", "background-color": "rgb(255, 255, 255)", "border-top": "1px solid rgb(32, 66, 109)" }],
  ["#header", { "background-color": "rgb(32, 66, 109)", color: "rgb(255, 255, 255)", "font-size": "14px", "font-weight": "700", padding: "6px 10px" }],
  ["#subheader", { "background-color": "rgb(227, 232, 245)", "font-size": "11px", padding: "4px 10px" }],
  [".panel", { "border-top": "1px solid rgb(159, 180, 217)", "background-color": "rgb(245, 247, 255)", padding: "6px", "margin-bottom": "8px" }],
  [".panel h3", { margin: "0px 0px 4px", "font-size": "12px", "background-color": "rgb(211, 220, 245)", "border-bottom": "1px solid rgb(159, 180, 217)" }],
  ["#loginPass", { "border-top": "1px solid rgb(160, 160, 160)", "font-size": "11px", padding: "2px 3px" }],
  ["#loginBtn", { "font-size": "11px", padding: "3px 8px", "margin-top": "4px", cursor: "pointer" }],
  ["#tabRegisterBtn", { width: "120px", margin: "4px 6px 0px" }],
  ["#authVerifyPanel label", { display: "block", "font-size": "11px", "margin-top": "3px" }],
  ["#footer", { "background-color": "rgb(240, 240, 240)", "text-align": "center", "font-size": "10px", "border-top": "1px solid rgb(204, 204, 204)" }],
  ["#sidebar", { width: "180px", "background-color": "rgb(227, 232, 245)", "border-right": "1px solid rgb(159, 180, 217)" }],
  ["#chatMessages", { height: "220px", "overflow-y": "auto", "font-size": "11px", padding: "4px" }],
  ["#gifList", { height: "120px" }],
];

test("key elements follow the styling table", async ({ openApp }) => {
  const page = await openApp();
  expect(await page.evaluate(() => getComputedStyle(document.body).fontFamily)).toMatch(/^Verdana, Arial, sans-serif$/);
  for (const [selector, expected] of EXPECTED_STYLES) {
    expect(await styleOf(page, selector, Object.keys(expected)), selector).toEqual(expected);
  }
});

test("list items and messages take their colours, the selected item over the hover colour", async ({ openApp }) => {
  const page = await openApp();
  await page.evaluate(() => {
    setShown("authArea", false);
    setShown("appArea", true);
    showView("chat");
    for (const [id, selected] of [["PLX-100001", false], ["PLX-100002", true]]) {
      const item = document.createElement("div");
      item.className = selected ? "list-item selected" : "list-item";
      item.dataset.user = id;
      item.textContent = "Ala ";
      const idSpan = document.createElement("span");
      idSpan.className = "id";
      idSpan.textContent = id;
      item.appendChild(idSpan);
      document.getElementById("chatFriendsList").appendChild(item);
    }
    for (const own of [false, true]) {
      const message = document.createElement("div");
      message.className = own ? "msg me" : "msg";
      const meta = document.createElement("div");
      meta.className = "meta";
      meta.textContent = "Ala • 12:00";
      const bubble = document.createElement("div");
      bubble.className = "bubble";
      bubble.textContent = "cześć";
      message.append(meta, bubble);
      document.getElementById("chatMessages").appendChild(message);
    }
  });
  const plain = page.locator('[data-user="PLX-100001"]');
  const selected = page.locator('[data-user="PLX-100002"]');
  const background = (locator) => locator.evaluate((element) => getComputedStyle(element).backgroundColor);

  expect(await background(plain)).toBe("rgba(0, 0, 0, 0)");
  await plain.hover();
  expect(await background(plain)).toBe("rgb(227, 232, 245)");
  await selected.hover();
  expect(await background(selected)).toBe("rgb(211, 220, 245)");
  expect(await styleOf(page, "#chatFriendsList .id", ["color", "font-size"])).toEqual({ color: "rgb(85, 85, 85)", "font-size": "10px" });

  expect(await styleOf(page, ".msg:not(.me) .bubble", ["background-color", "display", "border-radius"]))
    .toEqual({ "background-color": "rgb(227, 232, 245)", display: "inline-block", "border-radius": "3px" });
  expect(await styleOf(page, ".msg.me", ["text-align"])).toEqual({ "text-align": "right" });
  expect(await styleOf(page, ".msg.me .bubble", ["background-color", "text-align"]))
    .toEqual({ "background-color": "rgb(208, 240, 255)", "text-align": "left" });
  expect(await styleOf(page, ".meta", ["color", "font-size"])).toEqual({ color: "rgb(102, 102, 102)", "font-size": "9px" });
});

// Writes the README's picture of the sign-in area; runs only when asked to.
test("screenshot of the sign-in area", async ({ store, openApp }) => {
  test.skip(process.env.UPDATE_SCREENSHOTS !== "1", "set UPDATE_SCREENSHOTS=1 to write docs/sign-in.png");
  await store.seed("kwverify.json", "{}");
  await store.seed("gifs/gifs.json", "[]");
  const page = await openApp();
  await page.setViewportSize({ width: 960, height: 720 });
  await expect.poll(() => page.evaluate(() => gifsLoaded)).toBe(true);
  await page.locator("#wrapper").screenshot({ path: SCREENSHOT_FILE, animations: "disabled" });
});
