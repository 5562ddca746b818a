// Shell operations every part of the page uses: status lines, the sign-in panels, the views
// of the application area, and leading the user to the verification panel.
const STATUS_SUCCESS_CLASS = "ok";
const STATUS_FAILURE_CLASS = "error";
const VIEW_ELEMENT_IDS = {
  profile: "viewProfile",
  friends: "viewFriends",
  groups: "viewGroups",
  chat: "viewChat",
};
const VERIFY_PANEL_SCROLL_TOP = 220;

// Shows or hides an element through its own display setting.
function setShown(id, shown) {
  const element = document.getElementById(id);
  if (element) element.style.display = shown ? "block" : "none";
}

// Whether an element is shown by its own display, as the browser computes it: an element
// the style sheet hides has an empty display setting until the script first shows or hides it.
// (Ancestors are not considered: a view of the hidden application area counts as shown.)
function isShown(id) {
  const element = document.getElementById(id);
  return Boolean(element) && getComputedStyle(element).display !== "none";
}

// ok: true marks success (green), false failure (red), anything else leaves it neutral.
function setText(id, msg, ok) {
  const line = document.getElementById(id);
  if (!line) return;
  line.textContent = msg === undefined || msg === null ? "" : String(msg);
  line.classList.remove(STATUS_SUCCESS_CLASS, STATUS_FAILURE_CLASS);
  if (ok === true) line.classList.add(STATUS_SUCCESS_CLASS);
  else if (ok === false) line.classList.add(STATUS_FAILURE_CLASS);
}

// The verification panel stays as it is in both modes.
function setAuthMode(mode) {
  setShown("authLoginPanel", mode === "login");
  setShown("authRegisterPanel", mode === "register");
}

// A name other than the four views hides them all.
function showView(view) {
  for (const [name, id] of Object.entries(VIEW_ELEMENT_IDS)) setShown(id, name === view);
}

// Fills the verification field with the user's e-mail (decrypted when stored encrypted),
// or the user ID when there is none, and scrolls the panel into sight.
function focusVerifyFor(user) {
  const field = document.getElementById("verUser");
  if (field) field.value = getUserEmail(user) || (user && user.id) || "";
  window.scrollTo({ top: VERIFY_PANEL_SCROLL_TOP, behavior: "smooth" });
}

// The message of a thrown error, or the thrown value itself as text.
function errorText(error) {
  return error && error.message !== undefined ? error.message : String(error);
}
