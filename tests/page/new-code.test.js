// "Wyślij kod ponownie" in two windows: a new 6-digit code stored and mailed to the account's own
// address (the old one stops working), one neutral answer whether or not such an account waits
// for verification, and at most one new code a minute per account, kept by every window.
const { test, expect, TEST_SECRET_KEY } = require("./harness");
const { seedAccounts, storedAccounts, openLoaded, submitCode } = require("./lib/accounts");
const { expectStatus } = require("./lib/forms");
const { otherWindow } = require("./lib/windows");

const DOROTA = "PLX-670001";
const EWA = "PLX-670002";
const NEUTRAL = "Jeśli takie konto czeka na weryfikację, wysłaliśmy na jego adres e-mail nowy kod.";
const TOO_SOON = /^Nowy kod można wysłać raz na minutę – spróbuj ponownie za (\d+) s\.$/;

async function askForNewCode(page, who) {
  await page.locator("#verUser").fill(who);
  await page.getByRole("button", { name: "Wyślij kod ponownie" }).click();
  await expect(page.locator("#verifyStatus")).not.toHaveText(/^(|Wysyłanie…)$/);
}

async function mailsTo(store, email) {
  return (await store.outbox()).filter((mail) => mail.template_params.user_email === email);
}

test("a new code from one window; the minute kept in another, the old code dead, the new one verifies", async ({ store, page, openApp, browser }) => {
  await seedAccounts(store, TEST_SECRET_KEY, {
    users: [
      { id: DOROTA, nick: "Dorota", email: "dorota@example.pl", birth: "2001-02-03", password: "x", verified: false, verifyCode: "111111" },
      { id: EWA, nick: "Ewa", email: "ewa@example.pl", password: "x" },
    ],
  });
  await page.clock.install(); // runs on as usual; the test moves it a minute on later
  const first = await openLoaded(openApp);
  const second = await otherWindow(browser, first);
  try {
    // The second window asks for Dorota's new code by her e-mail.
    await askForNewCode(second.page, "Dorota@Example.pl");
    await expectStatus(second.page, "verifyStatus", NEUTRAL, true);
    const [mail] = await mailsTo(store, "dorota@example.pl");
    const code = mail.template_params.code;
    expect(code).toMatch(/^[1-9]\d{5}$/);
    expect(code).not.toBe("111111");
    expect(mail.template_params).toMatchObject({ nick: "Dorota", user_id: DOROTA, birthdate: "2001-02-03" });
    expect((await storedAccounts(store))[DOROTA]).toMatchObject({ verified: false, verifyCode: code });
    expect((await store.commitMessages())[0]).toBe("Plotnix – new verification code");

    // The same answer for an e-mail without an account and for a verified account; nothing
    // is stored or mailed for them.
    for (const who of ["nikt@example.pl", "ewa@example.pl", "PLX-999999"]) {
      await askForNewCode(second.page, who);
      await expectStatus(second.page, "verifyStatus", NEUTRAL, true);
    }
    expect(await store.outbox()).toHaveLength(1);
    expect(await store.commitMessages()).toHaveLength(2);
    // Asked again within the minute, an e-mail without an account is told to wait too.
    await askForNewCode(second.page, "nikt@example.pl");
    await expect(second.page.locator("#verifyStatus")).toHaveText(TOO_SOON);

    // The first window, by her ID, within the minute: told when to try again.
    await askForNewCode(first, DOROTA.toLowerCase());
    const text = await first.locator("#verifyStatus").textContent();
    expect(text).toMatch(TOO_SOON);
    expect(Number(text.match(TOO_SOON)[1])).toBeLessThanOrEqual(60);
    await expectStatus(first, "verifyStatus", text, false);
    expect(await store.outbox()).toHaveLength(1);

    // The old code no longer works; a minute later another new code replaces this one too.
    await submitCode(first, DOROTA, "111111");
    await expectStatus(first, "verifyStatus", "Zły kod.", false);
    await first.clock.fastForward(61_000);
    await askForNewCode(first, DOROTA);
    await expectStatus(first, "verifyStatus", NEUTRAL, true);
    const mails = await mailsTo(store, "dorota@example.pl");
    expect(mails).toHaveLength(2);
    const latest = mails[1].template_params.code;
    expect(latest).not.toBe(code);
    await submitCode(first, "dorota@example.pl", code);
    await expectStatus(first, "verifyStatus", "Zły kod.", false);
    await submitCode(second.page, "dorota@example.pl", latest);
    await expectStatus(second.page, "verifyStatus", "Konto zweryfikowane. Możesz się zalogować.", true);
    expect((await storedAccounts(store))[DOROTA]).toMatchObject({ verified: true, verifyCode: null });

    // Once verified, asking again answers the same and sends nothing.
    await askForNewCode(first, "Dorota@example.pl");
    await expectStatus(first, "verifyStatus", NEUTRAL, true);
    expect(await store.outbox()).toHaveLength(2);
  } finally {
    await second.close();
  }
});
