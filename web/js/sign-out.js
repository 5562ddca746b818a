"use strict";
// Signing out ("Wyloguj"): the status "offline" stored through an account action, the chat
// timer and the unread checks stopped, and everything of the user taken off the page, so that
// the next sign-in, of the same or another user, starts clean without a reload. Closing the
// window instead leaves the stored status as it was.

const SIGNED_OUT_TEXTS = {
  profInfo: "(brak danych)",
  sidebarUserInfo: "brak",
  groupDetails: NO_GROUP_SELECTED_TEXT,
  gifInfo: GIF_PREVIEW_HINT,
  gifCountLabel: "(0 znalezionych)",
};
const SIGNED_OUT_EMPTIED_IDS = ["friendsList", "blockedList", "groupsList", "chatFriendsList", "chatGroupsList", "gifList"];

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
    return refusal;
  } catch (error) {
    console.error(error);
    return "Błąd: " + errorText(error);
  }
}

function stopChatTimer() {
  if (chatAutoTimer) clearInterval(chatAutoTimer);
  chatAutoTimer = null;
}

// Every field back to its state at load: typed text, passwords, chosen files, ticks and choices.
function resetAllInputs() {
  for (const input of document.querySelectorAll("input")) {
    if (input.type === "checkbox" || input.type === "radio") input.checked = input.defaultChecked;
    else input.value = "";
  }
  showChosenGifFileName();
}

function clearSignedInState() {
  currentId = null;
  selectedFriendId = null;
  selectedBlockedId = null;
  selectedGroupId = null;
  currentChatTargetType = null;
  currentChatTargetId = null;
  gifSendMode = false;
  selectedGifObj = null;
}

function clearSignedInScreen() {
  resetAllInputs();
  for (const line of document.querySelectorAll(".status")) setText(line.id, "");
  for (const id of SIGNED_OUT_EMPTIED_IDS) document.getElementById(id).replaceChildren();
  for (const [id, text] of Object.entries(SIGNED_OUT_TEXTS)) document.getElementById(id).textContent = text;
  refreshChatView(false); // without a target: the label "(nie wybrano)" and an empty area
  setShown("gifUploadRow", false);
  setShown("gifPanel", false);
  showView("profile");
  setShown("appArea", false);
  setShown("authArea", true);
  setAuthMode("login");
  window.scrollTo(0, 0);
}

// Ends the session without saving anything: the timers and checks stop, and everything of the
// user leaves the page. Also used when the sign-in's own save finds the user refused.
function endSession() {
  stopChatTimer();
  stopAccountWatch();
  stopUnreadChecks();
  clearSignedInState();
  clearSignedInScreen();
}

// The session ends at once; the status "offline" is stored behind it.
async function signOut() {
  if (signOutRunning || !currentId) return;
  signOutRunning = true;
  const userId = currentId;
  try {
    endSession();
    const failure = await saveOfflineStatus(userId);
    if (failure === null) setText("loginStatus", "Wylogowano.", true);
    else setText("loginStatus", "Wylogowano. Status „offline” nie został zapisany – " + failure, false);
  } finally {
    signOutRunning = false;
  }
}
