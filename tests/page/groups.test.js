// Groups: creation, the refusals of the member actions, the roles of owner, moderator and
// member as stored, the details table, and group IDs that never replace an existing group.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { ACCOUNT_PATH, seedAccounts, storedAccounts, openSignedIn } = require("./lib/accounts");
const { ACTIONS, pressAction: press, expectStatus: expectLine, groupMemberRows: memberRows } = require("./lib/forms");
const { inModules } = require("./lib/in-page");

const OWNER = "PLX-400001";
const MOD = "PLX-400002";
const MEMBER = "PLX-400003";
const OUTSIDER = "PLX-400004";
const MOD2 = "PLX-400005";
const BLOCKER = "PLX-400006";  // blocks OWNER
const GONE = "PLX-400007";     // deleted
const BANNED = "PLX-400008";   // banned and unverified
const BLOCKED = "PLX-400009";  // blocked by OWNER
const GID = "GRP-111111";

const GROUP = { id: GID, name: "Paczka", owner: OWNER, moderators: [MOD, MOD2], members: [OWNER, MOD, MEMBER, MOD2], createdAt: "2024-01-01T00:00:00.000Z" };

const USERS = [
  { id: OWNER, nick: "Szef", password: "x", groups: [GID], ownedGroups: [GID], blockedUsers: [BLOCKED] },
  { id: MOD, nick: "Mod", password: "x", groups: [GID], moderatorGroups: [GID] },
  { id: MEMBER, nick: "Członek", password: "x", groups: [GID] },
  { id: OUTSIDER, nick: "Obcy", email: "obcy@example.pl", password: "x" },
  { id: MOD2, nick: "Mod2", groups: [GID], moderatorGroups: [GID] },
  { id: BLOCKER, nick: "Zły", blockedUsers: [OWNER] },
  { id: GONE, nick: "Usunięty", deleted: true },
  { id: BANNED, nick: "Ban", email: "ban@example.pl", banned: true, verified: false, verifyCode: "123456" },
  { id: BLOCKED, nick: "Blokowany" },
];

const { createGroup: CREATE, addMember: ADD, appoint: APPOINT, kick: KICK } = ACTIONS;

function expectStatus(page, text, ok) {
  return expectLine(page, "groupsStatus", text, ok);
}

// Signs in as `who` on a fresh page load and opens the groups view, choosing `group` when given.
async function asUser(openApp, who, group) {
  const page = await openSignedIn(openApp, who, "x");
  await page.getByRole("button", { name: "Grupy" }).click();
  if (group) await page.locator("#groupsList .list-item", { hasText: `[${group}]` }).click();
  return page;
}

function seed(store, groups = { [GID]: GROUP }) {
  return seedAccounts(store, TEST_SECRET_KEY, { users: USERS, groups });
}

test("creating a group stores its record and the creator's lists, then selects and shows it", async ({ store, openApp }) => {
  await seed(store);
  const page = await asUser(openApp, OUTSIDER);
  await press(page, CREATE, "   ");
  await expectStatus(page, "Podaj nazwę grupy.", false);

  await press(page, CREATE, "  <b>Nowa</b> grupa ");
  await expectStatus(page, "Grupa utworzona.", true);
  const gid = await inModules(page, (m) => m.selectedGroup());
  expect(gid).toMatch(/^GRP-[1-9]\d{5}$/);
  const stored = await storedAccounts(store);
  const group = stored._groups[gid];
  expect(Object.keys(group)).toEqual(["id", "name", "owner", "moderators", "members", "createdAt"]);
  expect(group).toMatchObject({ id: gid, name: "<b>Nowa</b> grupa", owner: OUTSIDER, moderators: [], members: [OUTSIDER] });
  expect(new Date(group.createdAt).toISOString()).toBe(group.createdAt);
  expect(stored[OUTSIDER]).toMatchObject({ groups: [gid], ownedGroups: [gid], moderatorGroups: [] });
  expect(stored._groups[GID]).toEqual(GROUP);

  await expect(page.locator("#groupsList .list-item")).toHaveText(`<b>Nowa</b> grupa [${gid}]`);
  await expect(page.locator("#groupDetails")).toContainText(`Nazwa: <b>Nowa</b> grupaID grupy: ${gid}Właściciel: Obcy [${OUTSIDER}]Członkowie:`);
  expect(await memberRows(page)).toEqual([["Nick", "ID", "Rola"], ["Obcy", OUTSIDER, "Właściciel"]]);
  expect((await store.commitMessages())[0]).toBe("Plotnix – create group");

  // A failed creation keeps nothing in memory and does not select anything new.
  await store.inject({ method: "PUT", path: store.contentsPath(ACCOUNT_PATH), status: 500 });
  await press(page, CREATE, "Druga");
  await expectStatus(page, "Błąd: Błąd zapisu GitHub (500).", false);
  expect(await inModules(page, (m) => m.selectedGroup())).toBe(gid);
  expect(await inModules(page, (m) => Object.values(m.accountDoc._groups).map((g) => g.name))).not.toContain("Druga");
});

test("member actions: refusals in their order for owner, moderator and member, nothing saved", async ({ store, openApp }) => {
  test.setTimeout(60_000); // a page load and a sign-in for each user
  await seed(store);
  const cases = {
    [OWNER]: [
      [ADD, "PLX-400003", "Wybierz grupę.", "no group"],
      [APPOINT, "PLX-400003", "Wybierz grupę.", "no group"],
      [KICK, "PLX-400003", "Wybierz grupę.", "no group"],
      [ADD, "PLX-400003", "Brak danych grupy.", "GRP-999999"],
      [APPOINT, "PLX-400003", "Brak danych grupy.", "GRP-999999"],
      [KICK, "PLX-400003", "Brak danych grupy.", "GRP-999999"],
      [ADD, " ", "Wpisz ID lub e-mail."],
      [APPOINT, "", "Wpisz ID moderatora."],
      [KICK, "", "Wpisz ID do usunięcia."],
      [ADD, "nikt@example.pl", "Nie znaleziono użytkownika."],
      [ADD, "400004", "Nie znaleziono użytkownika."],
      [ADD, "plx-400006", "Nie możesz dodać, ponieważ jest blokada między wami."], // he blocks the owner
      [ADD, BLOCKED, "Nie możesz dodać, ponieważ jest blokada między wami."],     // the owner blocks him
      [ADD, GONE, "Nie możesz dodać, ponieważ jest blokada między wami."],        // deleted
      [APPOINT, "obcy@example.pl", "Nie znaleziono użytkownika o takim ID."],     // no e-mail look-up
      [APPOINT, "400003", "Nie znaleziono użytkownika o takim ID."],              // no prefix added
      [APPOINT, OUTSIDER, "Użytkownik nie jest w tej grupie."],
      [KICK, "obcy@example.pl", "Nie znaleziono użytkownika o takim ID."],
      [KICK, "400003", "Nie znaleziono użytkownika o takim ID."],
    ],
    [MOD]: [
      [APPOINT, MEMBER, "Tylko właściciel może nadawać moderatorów."],
      [KICK, OWNER, "Moderator nie może usuwać właściciela/moderatora."],
      [KICK, "plx-400005", "Moderator nie może usuwać właściciela/moderatora."],
      [KICK, MOD, "Moderator nie może usuwać właściciela/moderatora."],
    ],
    [MEMBER]: [
      [ADD, OUTSIDER, "Tylko właściciel lub moderator może dodawać."],
      [APPOINT, MEMBER, "Tylko właściciel może nadawać moderatorów."],
      [KICK, MOD, "Tylko właściciel lub moderator może usuwać członków."],
    ],
  };
  for (const [who, actions] of Object.entries(cases)) {
    const page = await asUser(openApp, who);
    for (const [action, input, text, selection = GID] of actions) {
      await inModules(page, (m, gid) => { m.selectGroup(gid === "no group" ? null : gid); }, selection);
      await press(page, action, input);
      await expectStatus(page, text, false);
    }
  }
  expect((await store.commitMessages()).filter((message) => message !== "Plotnix – login")).toEqual(["seed accounts"]);
  expect((await storedAccounts(store))._groups).toEqual({ [GID]: GROUP });
});

test("roles: a moderator adds and removes members; the owner appoints, removes moderators and himself", async ({ store, openApp }) => {
  test.setTimeout(60_000); // a page load and a sign-in for each user
  await seed(store);
  let page = await asUser(openApp, MOD, GID);
  await press(page, ADD, "BAN@example.pl"); // banned and unverified users are added too
  await expectStatus(page, "Dodano do grupy.", true);
  await press(page, KICK, MEMBER);
  await expectStatus(page, "Użytkownik usunięty z grupy.", true);
  expect(await memberRows(page)).toEqual([
    ["Nick", "ID", "Rola"], ["Szef", OWNER, "Właściciel"], ["Mod", MOD, "Moderator"], ["Mod2", MOD2, "Moderator"], ["Ban (ZBANOWANY)", BANNED, "Członek"],
  ]);
  let stored = await storedAccounts(store);
  expect(stored._groups[GID].members).toEqual([OWNER, MOD, MOD2, BANNED]);
  expect([stored[BANNED].groups, stored[MEMBER].groups]).toEqual([[GID], []]);

  page = await asUser(openApp, OWNER, GID);
  const steps = [
    [APPOINT, "plx-400008", "Nadano uprawnienia moderatora."],
    [KICK, MOD2, "Użytkownik usunięty z grupy."],       // a moderator loses the role with the membership
    [ADD, MOD2, "Dodano do grupy."],                    // and comes back as a plain member
    [KICK, OUTSIDER, "Tego użytkownika nie ma w grupie."], // not a member: nothing to store
    [APPOINT, OWNER, "Nadano uprawnienia moderatora."], // the owner stays "Właściciel"
    [KICK, OWNER, "Użytkownik usunięty z grupy."],
  ];
  for (const [action, input, text] of steps) {
    await press(page, action, input);
    await expectStatus(page, text, true);
  }
  stored = await storedAccounts(store);
  expect(stored._groups[GID]).toEqual({ ...GROUP, moderators: [MOD, BANNED], members: [MOD, BANNED, MOD2] });
  expect(stored[BANNED].moderatorGroups).toEqual([GID]);
  expect(stored[MOD2]).toMatchObject({ groups: [GID], moderatorGroups: [] });
  expect(stored[OWNER]).toMatchObject({ groups: [], ownedGroups: [], moderatorGroups: [] });
  expect(stored[OUTSIDER]).toMatchObject({ groups: [], ownedGroups: [], moderatorGroups: [] });

  // The owner has left: his list no longer shows the group, yet it stays selected with its
  // details, and he keeps the owner's power.
  await expect(page.locator("#groupsList .list-item")).toHaveCount(0);
  expect(await memberRows(page)).toEqual([
    ["Nick", "ID", "Rola"], ["Mod", MOD, "Moderator"], ["Ban (ZBANOWANY)", BANNED, "Moderator"], ["Mod2", MOD2, "Członek"],
  ]);
  await press(page, ADD, OWNER);
  await expectStatus(page, "Dodano do grupy.", true);
  await expect(page.locator("#groupsList .list-item")).toHaveText(`Paczka [${GID}]`);

  expect((await store.commitMessages()).filter((message) => message !== "Plotnix – login").slice(0, 8)).toEqual([
    "Plotnix – add group member", "Plotnix – kick member", "Plotnix – set moderator", "Plotnix – add group member",
    "Plotnix – kick member", "Plotnix – set moderator", "Plotnix – kick member", "Plotnix – add group member",
  ]);
});

test("group details: stored values as text, missing records, no members, no group", async ({ store, openApp }) => {
  const groups = {
    "GRP-222222": { id: "GRP-222222", name: "<img src=x id=injected>", owner: "PLX-499999", moderators: ["PLX-499998"], members: [BANNED, "PLX-499998", "PLX-499999"] },
    "GRP-333333": { id: "GRP-333333", name: "Pusta", owner: OUTSIDER, members: [] },
    "GRP-444444": { id: "GRP-444444", name: "Bez listy", owner: OUTSIDER },
  };
  const users = USERS.map((user) => (user.id === OUTSIDER ? { ...user, groups: Object.keys(groups) }
    : user.id === BANNED ? { ...user, nick: "<i>Ban</i>" } : user));
  await seedAccounts(store, TEST_SECRET_KEY, { users, groups });
  const page = await asUser(openApp, OUTSIDER, "GRP-222222");

  await expect(page.locator("#groupDetails")).toContainText("Nazwa: <img src=x id=injected>ID grupy: GRP-222222Właściciel: ? [PLX-499999]Członkowie:");
  expect(await page.locator("#groupDetails b").allTextContents()).toEqual(["Nazwa:", "ID grupy:", "Właściciel:", "Członkowie:"]);
  expect(await memberRows(page)).toEqual([
    ["Nick", "ID", "Rola"], ["<i>Ban</i> (ZBANOWANY)", BANNED, "Członek"], ["?", "PLX-499998", "Moderator"], ["?", "PLX-499999", "Właściciel"],
  ]);
  expect(await page.locator("#injected, #groupDetails i").count()).toBe(0);
  const table = await page.locator("#groupDetails table").evaluate((el) => ({
    attributes: [el.getAttribute("border"), el.getAttribute("cellpadding"), el.getAttribute("cellspacing")],
    collapse: getComputedStyle(el).borderCollapse,
    fontSize: getComputedStyle(el).fontSize,
  }));
  expect(table).toEqual({ attributes: ["1", "2", "0"], collapse: "collapse", fontSize: "11px" });

  for (const gid of ["GRP-333333", "GRP-444444"]) {
    await page.locator("#groupsList .list-item", { hasText: `[${gid}]` }).click();
    expect(await memberRows(page)).toEqual([["Nick", "ID", "Rola"], ["(brak członków)"]]);
    expect(await page.locator("#groupDetails td").getAttribute("colspan")).toBe("3");
  }
  await inModules(page, (m) => m.showGroupDetails("GRP-999999"));
  await expect(page.locator("#groupDetails")).toHaveText("(brak danych)");
  expect(await page.locator("#groupDetails *").count()).toBe(0);
});

test("a group record without a members list gets one when a member is added", async ({ store, openApp }) => {
  const { members, ...withoutMembers } = GROUP;
  void members;
  await seed(store, { [GID]: withoutMembers });
  const page = await asUser(openApp, OWNER, GID);
  await press(page, ADD, MEMBER);
  await expectStatus(page, "Dodano do grupy.", true);
  expect((await storedAccounts(store))._groups[GID]).toEqual({ ...withoutMembers, members: [MEMBER] });
});

test("a drawn group ID that is taken is drawn again: both groups stay", async ({ store, openApp }) => {
  const taken = { ...GROUP, id: "GRP-500000" };
  await seed(store, { "GRP-500000": taken });
  const page = await asUser(openApp, OUTSIDER);
  // The first two draws give a taken ID, the third a free one.
  await page.evaluate(() => {
    const draws = [400000.5 / 900000, 400000.5 / 900000, 600000.5 / 900000];
    Math.random = () => draws.shift();
  });
  await press(page, CREATE, "Nowa");
  await expectStatus(page, "Grupa utworzona.", true);
  const stored = await storedAccounts(store);
  expect(Object.keys(stored._groups)).toEqual(["GRP-500000", "GRP-700000"]);
  expect(stored._groups["GRP-500000"]).toEqual(taken);
  expect(stored._groups["GRP-700000"]).toMatchObject({ name: "Nowa", owner: OUTSIDER, members: [OUTSIDER] });

  // When every draw is taken, the creation gives up with a text instead of drawing for ever.
  await page.evaluate(() => { Math.random = () => 400000.5 / 900000; });
  await press(page, CREATE, "Trzecia");
  await expectStatus(page, "Błąd: Nie udało się wylosować wolnego ID grupy – spróbuj ponownie.", false);
  expect(await inModules(page, (m) => Object.keys(m.accountDoc._groups))).toEqual(["GRP-500000", "GRP-700000"]);
});
