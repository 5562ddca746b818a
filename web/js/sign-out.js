"use strict";
// Signing out ("Wyloguj"): the status "offline" stored through the account save, the chat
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

// Stores the status "offline" through the account save; resolves whether it was stored. The
// save writes its own outcome to the sign-in status line.
async function saveOfflineStatus(user) {
  user.status = "offline";
  let stored = false;
  await saveAccountChange("loginStatus", "Plotnix – logout", "Wylogowano.", () => { stored = true; });
  return stored;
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

async function signOut() {
  if (signOutRunning || !currentId) return;
  signOutRunning = true;
  try {
    stopChatTimer();
    stopUnreadChecks();
    const user = actingUser();
    const stored = user ? await saveOfflineStatus(user) : true;
    const failure = stored ? "" : document.getElementById("loginStatus").textContent;
    clearSignedInState();
    clearSignedInScreen();
    if (stored) setText("loginStatus", "Wylogowano.", true);
    else setText("loginStatus", "Wylogowano. Status „offline” nie został zapisany – " + failure, false);
  } finally {
    signOutRunning = false;
  }
}
