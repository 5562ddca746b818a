// Signing out ("Wyloguj"): the status "offline" stored through an account action, the chat
// timer and the unread checks stopped, and everything of the user taken off the page, so that
// the next sign-in, of the same or another user, starts clean without a reload. Closing the
// window instead leaves the stored status as it was.
import { ACCOUNT_ACTION_UNCHANGED, getUserById, runAccountChange } from "./account-document.js";
import { closeSession, currentUserId } from "./session.js";
import { errorText, setText } from "../shell/shell.js";

let signOutRunning = false;

// Stores the status "offline" as an account action on the latest version; resolves null once
// stored, else the text of what kept it from being stored.
async function saveOfflineStatus(userId) {
  try {
    const refusal = await runAccountChange("Plotnix – logout", () => {
      const user = getUserById(userId);
      if (!user) return "Nie znaleziono konta.";
      user.status = "offline";
      return null;
    });
    return refusal === ACCOUNT_ACTION_UNCHANGED ? null : refusal;
  } catch (error) {
    console.error(error);
    return "Błąd: " + errorText(error);
  }
}

// The session ends at once; the status "offline" is stored behind it.
export async function signOut() {
  if (signOutRunning || !currentUserId()) return;
  signOutRunning = true;
  const userId = currentUserId();
  try {
    closeSession();
    const failure = await saveOfflineStatus(userId);
    if (failure === null) setText("loginStatus", "Wylogowano.", true);
    else setText("loginStatus", "Wylogowano. Status „offline” nie został zapisany – " + failure, false);
  } finally {
    signOutRunning = false;
  }
}
