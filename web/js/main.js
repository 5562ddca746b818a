// The page's entry and start-up only: binds the controls, initialises the mail library once
// the document has loaded, and shows the sign-in area before reading the account document and
// the GIF catalogue. The parts that only follow the session and the account document through
// listeners are imported for their listeners.
import { loadData } from "./accounts/account-document.js";
import { resendVerifyCode } from "./accounts/new-code.js";
import { register } from "./accounts/registration.js";
import { login, verifyCode } from "./accounts/sign-in.js";
import { signOut } from "./accounts/sign-out.js";
import { onChatTextKeyDown } from "./chat/chat-enter.js";
import { showChatView } from "./chat/conversation-view.js";
import { requestNotificationPermission } from "./chat/notification-permission.js";
import { sendCall, sendChatText, triggerFileSelect } from "./chat/sending.js";
import { blockUserAction, unblockUserAction } from "./contacts/blocks.js";
import { addFriendAction, removeFriendAction } from "./contacts/friends.js";
import { addGroupMemberAction, createGroupAction, kickMemberAction, setModeratorAction } from "./contacts/groups.js";
import { loadGifsMeta } from "./gifs/gif-catalogue.js";
import { chooseGifFile, showChosenGifFileName } from "./gifs/gif-file-chooser.js";
import { renderGifList, toggleGifUpload, uploadGif } from "./gifs/gif-list.js";
import { startGifSend } from "./gifs/gif-picker.js";
import { emailjsLibrary } from "./libraries/emailjs.js";
import { DEPLOYMENT_SETTINGS_ERROR, EMAILJS_ORIGIN, EMAILJS_PUBLIC_KEY } from "./shell/settings.js";
import { errorText, setAuthMode, setShown, showView } from "./shell/shell.js";
import "./accounts/account-watch.js";
import "./chat/chat-timer.js";
import "./overview/overview.js";

const STARTUP_ALERT_PREFIX = "Błąd ładowania danych z GitHub: ";

function bindClick(id, handler) {
  const element = document.getElementById(id);
  if (element) element.addEventListener("click", handler);
}

function bindHandlers() {
  bindClick("tabLoginBtn", () => setAuthMode("login"));
  bindClick("tabRegisterBtn", () => setAuthMode("register"));
  bindClick("menuProfileBtn", () => showView("profile"));
  bindClick("menuFriendsBtn", () => showView("friends"));
  bindClick("menuGroupsBtn", () => showView("groups"));
  bindClick("menuChatBtn", showChatView);
  bindClick("addFriendBtn", addFriendAction);
  bindClick("removeFriendBtn", removeFriendAction);
  bindClick("blockUserBtn", blockUserAction);
  bindClick("unblockUserBtn", unblockUserAction);
  bindClick("createGroupBtn", createGroupAction);
  bindClick("addGroupMemberBtn", addGroupMemberAction);
  bindClick("setModeratorBtn", setModeratorAction);
  bindClick("kickMemberBtn", kickMemberAction);
  bindClick("registerBtn", register);
  bindClick("verifyBtn", verifyCode);
  bindClick("resendCodeBtn", resendVerifyCode);
  bindClick("loginBtn", login);
  bindClick("notifyPermissionBtn", requestNotificationPermission);
  bindClick("signOutBtn", signOut);
  bindClick("sendTextBtn", sendChatText);
  bindClick("sendPhotoBtn", () => triggerFileSelect("photo"));
  bindClick("sendFileBtn", () => triggerFileSelect("file"));
  bindClick("sendVoiceBtn", () => triggerFileSelect("voice"));
  bindClick("sendCallBtn", sendCall);
  bindClick("sendGifBtn", startGifSend);
  bindClick("gifUploadToggleBtn", toggleGifUpload);
  bindClick("gifUploadBtn", uploadGif);
  bindClick("gifFileChooseBtn", chooseGifFile);
  const gifFile = document.getElementById("gifFileInput");
  if (gifFile) gifFile.addEventListener("change", showChosenGifFileName);
  const chatText = document.getElementById("chatText");
  if (chatText) chatText.addEventListener("keydown", onChatTextKeyDown);
  for (const radio of document.querySelectorAll('input[name="gifScope"]')) {
    radio.addEventListener("change", () => renderGifList());
  }
  const search = document.getElementById("gifSearch");
  if (search) search.addEventListener("input", () => renderGifList());
}

// An empty EMAILJS_ORIGIN leaves the library on its own default address.
function initMailLibrary() {
  if (DEPLOYMENT_SETTINGS_ERROR !== null) return;
  try {
    if (EMAILJS_ORIGIN) emailjsLibrary().init(EMAILJS_PUBLIC_KEY, EMAILJS_ORIGIN);
    else emailjsLibrary().init(EMAILJS_PUBLIC_KEY);
  } catch (error) {
    console.error("EmailJS init error", error);
  }
}

// The catalogue is read only after the account document has been read.
async function loadStartupData() {
  try {
    await loadData();
    await loadGifsMeta();
  } catch (error) {
    console.error(error);
    alert(STARTUP_ALERT_PREFIX + errorText(error));
  }
}

// Unusable settings give one alert and no request.
function init() {
  setShown("authArea", true);
  setAuthMode("login");
  if (DEPLOYMENT_SETTINGS_ERROR !== null) {
    console.error(DEPLOYMENT_SETTINGS_ERROR);
    alert(DEPLOYMENT_SETTINGS_ERROR);
    return;
  }
  loadStartupData();
}

bindHandlers();
document.addEventListener("DOMContentLoaded", initMailLibrary);
init();
