// Two users in two browser windows befriend, block and unblock each other and run a group with
// a moderator. Each turn starts with a reload and a sign-in; every change is one commit in the
// store's history.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { seedAccounts, storedAccounts, openSignedIn, signIn } = require("./lib/accounts");
const { ACTIONS, pressAction, listItemTexts, groupMemberRows } = require("./lib/forms");
const { inModules, waitInModules } = require("./lib/in-page");

const ALA = "PLX-600001";
const BARTEK = "PLX-600002";
const CELINA = "PLX-600003";

// Reloads the window, signs in again and opens a view.
async function turn(page, who, view) {
  await page.reload({ waitUntil: "load" });
  await waitInModules(page, (m) => m.gifsLoaded);
  await signIn(page, who, "x");
  await page.getByRole("button", { name: view }).click();
}

// Runs an action and checks its answer.
async function act(page, action, text, expected) {
  await pressAction(page, action, text);
  await expect(page.locator(`#${action.status}`)).toHaveText(expected);
}

test("two windows befriend, block, unblock and run a group with a moderator", async ({ store, openApp, browser }) => {
  test.setTimeout(120_000); // ten page loads, each with a sign-in
  await seedAccounts(store, TEST_SECRET_KEY, {
    users: [
      { id: ALA, nick: "Ala", email: "ala@example.pl", password: "x" },
      { id: BARTEK, nick: "Bartek", email: "bartek@example.pl", password: "x" },
      { id: CELINA, nick: "Celina" },
    ],
  });
  const a = await openSignedIn(openApp, ALA, "x");
  const otherWindow = await browser.newContext();
  try {
    const b = await otherWindow.newPage();
    b.on("dialog", (dialog) => dialog.accept().catch(() => {}));
    await b.goto(a.url(), { waitUntil: "load" });

    await turn(a, ALA, "Znajomi / Blokowani");
    await act(a, ACTIONS.addFriend, "bartek@example.pl", "Dodano do znajomych.");

    // Bartek's window loaded before Ala's save: the sign-in reads the latest version.
    await waitInModules(b, (m) => m.gifsLoaded);
    await signIn(b, BARTEK, "x");
    await b.getByRole("button", { name: "Znajomi / Blokowani" }).click();
    expect(await listItemTexts(b, "friendsList")).toEqual([`Ala [${ALA}]`]);
    await act(b, ACTIONS.block, "ALA@example.pl", /^Użytkownik zablokowany\./);

    // The block works both ways: Ala cannot add Bartek to her group.
    await turn(a, ALA, "Grupy");
    await act(a, ACTIONS.createGroup, "Paczka", "Grupa utworzona.");
    await act(a, ACTIONS.addMember, BARTEK, "Nie możesz dodać, ponieważ jest blokada między wami.");
    const gid = await inModules(a, (m) => m.selectedGroup());

    await turn(b, BARTEK, "Znajomi / Blokowani");
    await b.locator("#blockedList .list-item", { hasText: ALA }).click();
    await act(b, ACTIONS.unblock, "", "Użytkownik odblokowany.");

    await turn(a, ALA, "Grupy");
    await a.locator("#groupsList .list-item", { hasText: "Paczka" }).click();
    await act(a, ACTIONS.addMember, "bartek@example.pl", "Dodano do grupy.");
    await act(a, ACTIONS.addMember, CELINA, "Dodano do grupy.");
    await act(a, ACTIONS.appoint, BARTEK, "Nadano uprawnienia moderatora.");

    await turn(b, BARTEK, "Grupy");
    await b.locator("#groupsList .list-item", { hasText: "Paczka" }).click();
    expect((await groupMemberRows(b)).slice(1)).toEqual([["Ala", ALA, "Właściciel"], ["Bartek", BARTEK, "Moderator"], ["Celina", CELINA, "Członek"]]);
    await act(b, ACTIONS.kick, ALA, "Moderator nie może usuwać właściciela/moderatora.");
    await act(b, ACTIONS.kick, CELINA, "Użytkownik usunięty z grupy.");

    await turn(a, ALA, "Grupy");
    await a.locator("#groupsList .list-item", { hasText: "Paczka" }).click();
    expect((await groupMemberRows(a)).slice(1)).toEqual([["Ala", ALA, "Właściciel"], ["Bartek", BARTEK, "Moderator"]]);
    await a.getByRole("button", { name: "Znajomi / Blokowani" }).click();
    await a.locator("#friendsList .list-item", { hasText: "Bartek" }).click();
    await act(a, ACTIONS.removeFriend, "", "Usunięto ze znajomych.");

    await turn(b, BARTEK, "Znajomi / Blokowani");
    expect(await listItemTexts(b, "friendsList")).toEqual([]);
    expect(await listItemTexts(b, "blockedList")).toEqual([]);

    const stored = await storedAccounts(store);
    expect(stored._groups[gid]).toMatchObject({ owner: ALA, moderators: [BARTEK], members: [ALA, BARTEK] });
    expect([stored[ALA].friends, stored[BARTEK].friends, stored[BARTEK].blockedUsers, stored[CELINA].groups]).toEqual([[], [], [], []]);
    expect((await store.commitMessages()).filter((message) => message !== "Plotnix – login").reverse()).toEqual([
      "seed accounts",
      "Plotnix – add friend", "Plotnix – block user", "Plotnix – create group", "Plotnix – unblock user",
      "Plotnix – add group member", "Plotnix – add group member", "Plotnix – set moderator",
      "Plotnix – kick member", "Plotnix – remove friend",
    ]);
  } finally {
    await otherWindow.close();
  }
});
