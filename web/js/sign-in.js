"use strict";
// Code verification ("Zatwierdź kod"), sign-in ("Zaloguj") with the start of the session,
// the chat timer, and the ID-or-e-mail look-up that the contact and group forms share.

const CHAT_TIMER_INTERVAL_MS = 1000;
let chatAutoTimer = null;

// A user record that can be signed in to or named in an action: one whose `id` is text.
function accountWithId(user) {
  return user && typeof user.id === "string" && user.id !== "" ? user : null;
}

// Text that reads "PLX-" once upper-cased names a user by that upper-cased text; anything
// else is an e-mail, compared ignoring case. Callers trim the text.
function findUserByIdOrEmail(text) {
  const upper = text.toUpperCase();
  if (upper.startsWith(USER_ID_PREFIX)) return accountWithId(getUserById(upper));
  return accountWithId(getUserByEmail(text));
}

// The user an action is about (found as findUserByIdOrEmail finds one), when the lists the
// action may add to are lists: a record holding anything else there reads as absent.
function actionTargetUser(user) {
  return accountWithId(user) && hasListMembers(user, USER_LIST_MEMBERS) ? user : null;
}

function fieldValue(id) {
  return document.getElementById(id).value;
}

async function verifyCode() {
  const who = fieldValue("verUser").trim();
  const code = fieldValue("verCode").trim();
  setText("verifyStatus", "");
  const refuse = (text) => setText("verifyStatus", text, false);
  if (!who || !code) return refuse("Wpisz ID/email i kod.");
  const user = findUserByIdOrEmail(who);
  if (!user) return refuse("Nie znaleziono konta.");
  if (user.deleted) return refuse("To konto jest usunięte.");
  if (user.verified === true) return setText("verifyStatus", "Konto jest już zweryfikowane.", true);
  if (!user.verifyCode) return refuse("Brak kodu weryfikacyjnego. Spróbuj założyć konto ponownie.");
  if (storedText(user.verifyCode) !== code) return refuse("Zły kod.");

  user.verified = true;
  user.verifyCode = null;
  try {
    await saveData("Plotnix – verify account");
  } catch (error) {
    console.error(error);
    return refuse("Błąd: " + errorText(error));
  }
  setText("verifyStatus", "Konto zweryfikowane. Możesz się zalogować.", true);
}

async function login() {
  const who = fieldValue("loginUser").trim();
  const password = fieldValue("loginPass");
  setText("loginStatus", "");
  const refuse = (text) => setText("loginStatus", text, false);
  if (!who || !password) return refuse("Wpisz login i hasło.");
  const user = findUserByIdOrEmail(who);
  if (!user) return refuse("Nie znaleziono konta.");
  ensureUserStruct(user);
  if (user.deleted) return refuse("Konto usunięte.");
  if (user.banned) return refuse("To konto jest ZBANOWANE z platformy.");
  try {
    if (!(await passwordMatches(password, user.password))) return refuse("Złe hasło.");
  } catch (error) {
    console.error(error);
    return refuse("Błąd: " + errorText(error));
  }
  if (user.verified !== true) {
    refuse("Konto niezweryfikowane – wpisz kod z maila poniżej.");
    focusVerifyFor(user);
    return;
  }
  await startSession(user, password);
}

// The old digest is replaced by the current form; the sign-in's own save stores it.
async function upgradeLegacyDigest(user, password) {
  if (!isLegacyDigest(user.password)) return;
  try {
    user.password = await derivePasswordDigest(password);
  } catch (error) {
    console.error(error);
  }
}

async function startSession(user, password) {
  await upgradeLegacyDigest(user, password);
  keepOwnListsToIds(user);
  currentId = user.id;
  user.status = "online";
  try {
    await saveData("Plotnix – login");
  } catch (error) {
    console.error(error);
  }
  setShown("authArea", false);
  setShown("appArea", true);
  showView("profile");
  startChatTimer();
  refreshUI();
}

// Exactly one timer, however often the user signs in.
function startChatTimer() {
  if (chatAutoTimer) clearInterval(chatAutoTimer);
  chatAutoTimer = setInterval(chatTimerTick, CHAT_TIMER_INTERVAL_MS);
}

// Re-reads the open conversation while the chat view shows one; never waits for the redraw.
function chatTimerTick() {
  if (!currentId || !isShown("viewChat")) return;
  if (!currentChatTargetType || !currentChatTargetId) return;
  refreshChatView(true);
}
