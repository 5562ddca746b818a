// Enter in the message field sends the text, as "Wyślij tekst" does. Enter with a modifier
// (Shift included: the field has one line), a held-down key repeating, and any key of an input
// method's composition in progress send nothing.
import { sendChatText } from "./sending.js";

const COMPOSITION_KEY_CODE = 229;

function isSendingEnter(event) {
  return event.key === "Enter" && !event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey &&
    !event.repeat && !event.isComposing && event.keyCode !== COMPOSITION_KEY_CODE;
}

export function onChatTextKeyDown(event) {
  if (!isSendingEnter(event)) return;
  event.preventDefault();
  sendChatText();
}
