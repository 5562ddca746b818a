// The marks under a drawn message's meta line that say what its signature and encryption show:
// a red "⚠ wiadomość podrobiona", a grey "(bez podpisu)", a mark for keys the user has not
// accepted, and a small lock on an encrypted message. A message signed by a trusted key and
// not encrypted has none.
import { messageVerdict } from "./message-trust.js";

const MARKS_BY_STATE = {
  forged: { className: "trust-forged", text: "⚠ wiadomość podrobiona" },
  "new-keys": { className: "trust-new-keys", text: "⚠ nowe klucze nadawcy – niezaakceptowane" },
  unsigned: { className: "trust-unsigned", text: "(bez podpisu)" },
};
const LOCK_MARK = { className: "trust-lock", text: "🔒", title: "Wiadomość zaszyfrowana" };

function markElement(mark) {
  const element = document.createElement("span");
  element.className = mark.className;
  element.textContent = mark.text;
  if (mark.title) element.title = mark.title;
  return element;
}

// [] or one element holding the marks.
export function messageMarkNodes(msg) {
  const verdict = messageVerdict(msg);
  if (!verdict) return [];
  const marks = [];
  // A lock promises privacy only for a record whose signature verified.
  if (verdict.locked && (verdict.state === "signed" || verdict.state === "new-keys")) marks.push(LOCK_MARK);
  if (Object.hasOwn(MARKS_BY_STATE, verdict.state)) marks.push(MARKS_BY_STATE[verdict.state]);
  if (marks.length === 0) return [];
  const line = document.createElement("div");
  line.className = "trust";
  marks.forEach((mark, i) => {
    if (i > 0) line.append(" ");
    line.append(markElement(mark));
  });
  return [line];
}
