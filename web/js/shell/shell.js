// Shell operations every part of the page uses: status lines, the sign-in panels, the views
// of the application area, and leading the user to the verification panel.
const STATUS_SUCCESS_CLASS = "ok";
export const STATUS_FAILURE_CLASS = "error";
const VIEW_ELEMENT_IDS = {
  profile: "viewProfile",
  friends: "viewFriends",
  groups: "viewGroups",
  chat: "viewChat",
};
export const VERIFY_PANEL_SCROLL_TOP = 220;

// Shows or hides an element through its own display setting.
export function setShown(id, shown) {
  const element = document.getElementById(id);
  if (element) element.style.display = shown ? "block" : "none";
}

// Whether an element is shown by its own display, as the browser computes it: an element
// the style sheet hides has an empty display setting until the script first shows or hides it.
// (Ancestors are not considered: a view of the hidden application area counts as shown.)
export function isShown(id) {
  const element = document.getElementById(id);
  return Boolean(element) && getComputedStyle(element).display !== "none";
}

// ok: true marks success (green), false failure (red), anything else leaves it neutral.
// A line that already shows the same is left alone (the chat view clears its line every second).
export function setText(id, msg, ok) {
  const line = document.getElementById(id);
  if (!line) return;
  const text = msg === undefined || msg === null ? "" : String(msg);
  const success = ok === true;
  const failure = ok === false;
  if (line.textContent === text && line.classList.contains(STATUS_SUCCESS_CLASS) === success &&
      line.classList.contains(STATUS_FAILURE_CLASS) === failure) return;
  line.textContent = text;
  line.classList.toggle(STATUS_SUCCESS_CLASS, success);
  line.classList.toggle(STATUS_FAILURE_CLASS, failure);
}

// The verification panel stays as it is in both modes.
export function setAuthMode(mode) {
  setShown("authLoginPanel", mode === "login");
  setShown("authRegisterPanel", mode === "register");
}

// A name other than the four views hides them all.
export function showView(view) {
  for (const [name, id] of Object.entries(VIEW_ELEMENT_IDS)) setShown(id, name === view);
}

// The message of a thrown error, or the thrown value itself as text.
export function errorText(error) {
  return error && error.message !== undefined ? error.message : String(error);
}

// The address as the browser reads it, when it is an absolute http or https address; null for
// anything else (javascript:, data:, relative or unparsable text, values that are not text).
// Only such addresses become links or image sources.
export function webAddress(value) {
  if (typeof value !== "string") return null;
  let url;
  try {
    url = new URL(value);
  } catch (error) {
    return null;
  }
  return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
}

export function profileLine(block, label, value) {
  if (block.childNodes.length > 0) block.append(document.createElement("br"));
  const bold = document.createElement("b");
  bold.textContent = label;
  block.append(bold, " ", value);
}

export function fieldValue(id) {
  return document.getElementById(id).value;
}
