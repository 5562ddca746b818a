// The chat status line (chatStatus), shared by the sends, the reads of the open conversation and
// the chat view's hints. What each text does:
// - "Wysyłanie…" shows while any send runs, whatever the reads do meanwhile;
// - a send's outcome replaces it: a failure stays until the person acts again in the chat view
//   (another press, another conversation chosen), a success until the next redraw;
// - a read's failure never replaces a send's failure or its progress, and goes by itself once a
//   read succeeds again;
// - notes (hints, the wait for the service's limit) go with the next redraw.
import { onSessionEnd } from "../accounts/session.js";
import { SENDING_TEXT } from "../shell/one-press.js";
import { setText } from "../shell/shell.js";

const STATUS_ID = "chatStatus";
let sendsUnderWay = 0;
// What the line shows: null (nothing), "progress", "success", "note", "sendFailure" or
// "readFailure".
let shownKind = null;
// Sends of an ended session say nothing in the next one.
let session = 0;

function show(kind, text, ok) {
  shownKind = text ? kind : null;
  setText(STATUS_ID, text, ok);
}

function showIdle() {
  if (sendsUnderWay > 0) show("progress", SENDING_TEXT, true);
  else show(null, "");
}

// The person acts in the chat view: what earlier actions left on the line goes.
export function clearChatStatus() {
  showIdle();
}

// A press refused at once, before anything was sent.
export function showChatRefusal(text) {
  show("sendFailure", text, false);
}

// A hint of the chat view after the person's own action (green), or its refusal (red).
export function showChatHint(text, ok) {
  if (ok === false) showChatRefusal(text);
  else show("note", text, true);
}

// A note that comes by itself (the wait for the service's limit): it never hides a failure.
export function showChatBackgroundNote(text) {
  if (shownKind === "sendFailure") return;
  show("note", text);
}

// A send starts: "Wysyłanie…". Resolves the end, which shows the send's outcome.
export function beginChatSend() {
  const sendSession = session;
  sendsUnderWay += 1;
  show("progress", SENDING_TEXT, true);
  return (text, ok) => {
    if (sendSession !== session) return;
    sendsUnderWay -= 1;
    show(ok ? "success" : "sendFailure", text, ok);
  };
}

// A read of the conversation failed: said unless a send's outcome or progress is on the line.
export function showChatReadFailure(text) {
  if (shownKind === "sendFailure" || sendsUnderWay > 0) return;
  show("readFailure", text, false);
}

// A read of the conversation succeeded: its earlier failure goes.
export function chatReadSucceeded() {
  if (shownKind === "readFailure") showIdle();
}

// At every redraw of the conversation: success texts and notes go (progress stays while a send
// runs); failures stay.
export function clearChatProgress() {
  if (shownKind === "sendFailure" || shownKind === "readFailure") return;
  showIdle();
}

onSessionEnd(() => {
  session += 1;
  sendsUnderWay = 0;
  shownKind = null;
});
