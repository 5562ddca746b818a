// The signed-in overview: the profile block (profile view and side bar), the friends, blocked
// and groups lists and the two chat lists, drawn again whenever the account document changes,
// and the screen cleared when a session ends.
import { ensureUserStruct, getUserBirth, getUserById, getUserEmail, groupRecord, isBanned, onAccountDocChange } from "../accounts/account-document.js";
import { currentUserId, onSessionBegin, onSessionEnd } from "../accounts/session.js";
import { clearChatStatus } from "../chat/chat-status.js";
import { chatTargetId, chatTargetType, setChatTarget } from "../chat/chat-target.js";
import { refreshChatView } from "../chat/conversation-view.js";
import { showGroupDetails } from "../contacts/group-details.js";
import { selectBlocked, selectFriend, selectGroup, selectedBlocked, selectedFriend, selectedGroup } from "../contacts/selections.js";
import { showChosenGifFileName } from "../gifs/gif-file-chooser.js";
import { GIF_PREVIEW_HINT } from "../gifs/gif-picker.js";
import { profileLine, setAuthMode, setShown, setText, showView } from "../shell/shell.js";
import { drawEach, shownText, storedIds } from "../store/stored-values.js";

const BANNED_MARKER_COLOR = "#c00";
const NO_GROUP_SELECTED_TEXT = "(Wybierz grupę z listy)";

function bannedMarker() {
  const marker = document.createElement("span");
  marker.textContent = "(ZBANOWANY)";
  marker.style.color = BANNED_MARKER_COLOR;
  return marker;
}

function fillProfile(id, user) {
  const block = document.getElementById(id);
  block.replaceChildren();
  profileLine(block, "ID:", shownText(user.id));
  profileLine(block, "Nick:", shownText(user.nick));
  if (isBanned(user)) block.append(" ", bannedMarker());
  profileLine(block, "E-mail:", getUserEmail(user));
  profileLine(block, "Data ur.:", getUserBirth(user));
  profileLine(block, "Status:", shownText(user.status));
  profileLine(block, "Zweryfikowany:", user.verified === true ? "tak" : "nie");
}

// A list label: the nick (the ID when there is none), with a plain marker for a banned user.
function userLabel(user, id) {
  const name = shownText(user.nick) || shownText(id);
  return isBanned(user) ? name + " (ZBANOWANY)" : name;
}

function groupLabel(group, id) {
  return shownText(group.name) || shownText(id);
}

// One item: the label, a blank and the list's own entry in brackets.
export function listItem(label, id, onPick) {
  const item = document.createElement("div");
  item.className = "list-item";
  item.dataset.id = shownText(id);
  const idSpan = document.createElement("span");
  idSpan.className = "id";
  idSpan.textContent = "[" + shownText(id) + "]";
  item.append(label, " ", idSpan);
  item.dataset.id = shownText(id);
  item.addEventListener("click", () => onPick(id, item));
  return item;
}

// Highlights `item` alone across the given lists.
function highlightOnly(item, listIds) {
  for (const listId of listIds) {
    for (const other of document.getElementById(listId).querySelectorAll(".list-item.selected")) {
      other.classList.remove("selected");
    }
  }
  item.classList.add("selected");
}

// Replaces a list's items (a fragment), keeping its scroll position and highlighting the item
// of `selectedId` (the remembered selection) when it is still listed.
function fillList(listId, items, selectedId) {
  const list = document.getElementById(listId);
  const scrollTop = list.scrollTop;
  list.replaceChildren(items);
  if (selectedId !== null && selectedId !== undefined) {
    for (const item of list.children) {
      if (item.dataset.id === String(selectedId)) item.classList.add("selected");
    }
  }
  list.scrollTop = scrollTop;
}

// Friends that still have a record, each completed with the defaults.
function friendItems(me, onPick) {
  const friends = storedIds(me.friends).filter((id) => getUserById(id) !== null);
  return drawEach(friends, (id) => {
    const friend = getUserById(id);
    ensureUserStruct(friend);
    return listItem(userLabel(friend, id), id, onPick);
  });
}

function blockedItems(me, onPick) {
  return drawEach(storedIds(me.blockedUsers), (id) => {
    const blocked = getUserById(id);
    return listItem(blocked ? userLabel(blocked, id) : "(nieznany)", id, onPick);
  });
}

// The group record under that ID; a group map or record that is not an object holds none.
function groupItems(me, onPick) {
  const groups = storedIds(me.groups).filter((id) => groupRecord(id) !== null);
  return drawEach(groups, (id) => listItem(groupLabel(groupRecord(id), id), id, onPick));
}

const CHAT_LIST_IDS = ["chatFriendsList", "chatGroupsList"];

function pickChatTarget(type, id, item) {
  clearChatStatus();
  setChatTarget(type, id);
  highlightOnly(item, CHAT_LIST_IDS);
  refreshChatView(false);
}

function drawGroupDetails() {
  if (selectedGroup()) showGroupDetails(selectedGroup());
  else document.getElementById("groupDetails").textContent = NO_GROUP_SELECTED_TEXT;
}

function chatTargetOfType(type) {
  return chatTargetType() === type ? chatTargetId() : null;
}

// Redraws everything that follows from the signed-in user's record; the remembered
// selections stay highlighted, the lists keep their scroll positions, typed input is left
// alone. The conversation redraw comes last; `keepChatScroll` keeps its scroll position too
// (a redraw nobody asked for, such as another page's change coming in).
export function refreshUI(options) {
  const me = currentUserId() ? getUserById(currentUserId()) : null;
  if (!me) return;
  ensureUserStruct(me);
  fillProfile("profInfo", me);
  fillProfile("sidebarUserInfo", me);

  fillList("friendsList", friendItems(me, (id, item) => {
    selectFriend(id);
    highlightOnly(item, ["friendsList"]);
  }), selectedFriend());
  fillList("blockedList", blockedItems(me, (id, item) => {
    selectBlocked(id);
    highlightOnly(item, ["blockedList"]);
  }), selectedBlocked());
  fillList("groupsList", groupItems(me, (id, item) => {
    selectGroup(id);
    highlightOnly(item, ["groupsList"]);
    showGroupDetails(id);
  }), selectedGroup());
  drawGroupDetails();
  fillList("chatFriendsList", friendItems(me, (id, item) => pickChatTarget("user", id, item)), chatTargetOfType("user"));
  fillList("chatGroupsList", groupItems(me, (id, item) => pickChatTarget("group", id, item)), chatTargetOfType("group"));
  refreshChatView(false, Boolean(options && options.keepChatScroll));
}

const SIGNED_OUT_TEXTS = {
  profInfo: "(brak danych)",
  sidebarUserInfo: "brak",
  groupDetails: NO_GROUP_SELECTED_TEXT,
  gifInfo: GIF_PREVIEW_HINT,
  gifCountLabel: "(0 znalezionych)",
};
const SIGNED_OUT_EMPTIED_IDS = ["friendsList", "blockedList", "groupsList", "chatFriendsList", "chatGroupsList", "gifList"];

// Every field back to its state at load: typed text, passwords, chosen files, ticks and choices.
function resetAllInputs() {
  for (const input of document.querySelectorAll("input")) {
    if (input.type === "checkbox" || input.type === "radio") input.checked = input.defaultChecked;
    else input.value = "";
  }
  showChosenGifFileName();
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

onSessionBegin(() => refreshUI());
onSessionEnd(clearSignedInScreen);
// Another page's change coming in keeps the reader's place; an action's own redraw does not.
onAccountDocChange((origin) => {
  if (currentUserId()) refreshUI(origin === "read" ? { keepChatScroll: true } : undefined);
});
