// The keys of the open conversation, under its label: in a direct conversation a short
// fingerprint for each side (to compare by another channel) and whether its text messages are
// encrypted; in any conversation a warning, with "Akceptuj nowe klucze", for each person whose
// keys in the account document are no longer the pinned ones. In the send area of a direct
// conversation one line says that attachments are not encrypted. Drawn again only when what it
// shows changed, so a button under the pointer stays put across the chat timer's redraws.
import { getUserById, groupRecord } from "../accounts/account-document.js";
import { sessionIdentityNow, sessionKeysSettled } from "../accounts/session-keys.js";
import { currentUserId } from "../accounts/session.js";
import { chatTargetId, chatTargetType } from "./chat-target.js";
import { acceptKeyChange, keyFingerprint, keysOf } from "./key-pins.js";
import { setShown } from "../shell/shell.js";
import { shownText, storedIds } from "../store/stored-values.js";

const ENCRYPTED_TEXT = "🔒 Wiadomości tekstowe tej rozmowy są szyfrowane – odczytacie je tylko Wy dwoje.";
const PARTNER_WITHOUT_KEYS_TEXT = "Rozmówca nie ma jeszcze kluczy – wiadomości są podpisane, ale nie szyfrowane.";
const GROUP_TEXT = "Wiadomości w grupie są podpisane, ale nie szyfrowane.";
const NO_SESSION_KEYS_TEXT = "Ta sesja nie ma Twoich kluczy – wiadomości nie są podpisywane ani szyfrowane.";
const OWN_KEYS_CHANGED_TEXT = "Klucze Twojego konta w repozytorium różnią się od kluczy tej sesji – ktoś mógł je podmienić. " +
  "Zaloguj się ponownie, aby zapisać własne.";
const CHANGED_TEXT = "Klucze rozmówcy zmieniły się: ";
const CHANGED_ADVICE = " Porównaj odcisk z rozmówcą innym kanałem. Do czasu akceptacji wiadomości są szyfrowane " +
  "dotychczasowym kluczem, a jego wiadomości podpisane nowymi kluczami są oznaczone.";
const REMOVED_ADVICE = " – w repozytorium nie ma już jego ważnych kluczy. Wiadomości są nadal szyfrowane dotychczasowym kluczem.";
const ACCEPT_LABEL = "Akceptuj nowe klucze";

let drawnDescription = "";
let drawSerial = 0;

function personName(id) {
  const user = getUserById(id);
  const nick = user ? shownText(user.nick) : "";
  return (nick !== "" ? nick + " " : "") + "[" + id + "]";
}

// The people of the open conversation besides the signed-in user.
function conversationPeople() {
  if (chatTargetType() === "user") return [chatTargetId()];
  const group = groupRecord(chatTargetId());
  return group ? storedIds(group.members).filter((id) => id !== currentUserId()) : [];
}

// What the conversation's messages get: signatures, and encryption in a direct conversation
// with someone whose keys are pinned. Nothing while the session's keys are still coming.
function conversationNote(direct) {
  if (!sessionKeysSettled()) return null;
  if (!sessionIdentityNow()) return NO_SESSION_KEYS_TEXT;
  if (!direct) return GROUP_TEXT;
  return keysOf(chatTargetId()).pinned ? ENCRYPTED_TEXT : PARTNER_WITHOUT_KEYS_TEXT;
}

// What the area shows, as plain data: { lines: [{ kind, ... }] }.
function describeKeys() {
  const lines = [];
  const me = currentUserId();
  if (!me || !chatTargetType() || !chatTargetId()) return { lines: lines, direct: false };
  const direct = chatTargetType() === "user";
  const own = keysOf(me);
  if (direct) {
    const partner = keysOf(chatTargetId());
    lines.push({ kind: "fingerprints", own: own.pinned, partner: partner.pinned, partnerName: personName(chatTargetId()) });
  }
  const note = conversationNote(direct);
  if (note) lines.push({ kind: "note", text: note });
  if (own.changed) lines.push({ kind: "warning", text: OWN_KEYS_CHANGED_TEXT });
  for (const person of conversationPeople()) {
    const keys = keysOf(person);
    if (keys.changed) lines.push({ kind: "changed", person: person, name: personName(person), published: keys.published });
  }
  return { lines: lines, direct: direct };
}

async function fingerprintText(keys) {
  return keys ? keyFingerprint(keys) : "(brak kluczy)";
}

function textLine(className, text) {
  const line = document.createElement("div");
  line.className = className;
  line.textContent = text;
  return line;
}

async function lineNodes(line, onAccepted) {
  if (line.kind === "fingerprints") {
    return textLine("key-fingerprints", "Odciski kluczy – Ty: " + (await fingerprintText(line.own)) +
      " · " + line.partnerName + ": " + (await fingerprintText(line.partner)));
  }
  if (line.kind === "note") return textLine("key-note", line.text);
  if (line.kind === "warning") return textLine("key-warning", line.text);
  if (!line.published) return textLine("key-warning", CHANGED_TEXT + line.name + REMOVED_ADVICE);
  const warning = textLine("key-warning", CHANGED_TEXT + line.name + " – nowy odcisk: " + (await keyFingerprint(line.published)) + "." + CHANGED_ADVICE + " ");
  const accept = document.createElement("button");
  accept.type = "button";
  accept.className = "key-accept";
  accept.textContent = ACCEPT_LABEL;
  accept.addEventListener("click", () => {
    if (acceptKeyChange(line.person)) onAccepted();
  });
  warning.append(accept);
  return warning;
}

// Draws the keys of the open conversation; `onAccepted` runs once a change was accepted.
export async function drawConversationKeys(onAccepted) {
  const description = describeKeys();
  setShown("chatAttachmentNote", description.direct);
  const text = JSON.stringify(description);
  if (text === drawnDescription) return;
  drawnDescription = text;
  const serial = ++drawSerial;
  try {
    const nodes = await Promise.all(description.lines.map((line) => lineNodes(line, () => {
      drawnDescription = "";
      onAccepted();
    })));
    const area = document.getElementById("chatKeys");
    if (serial === drawSerial && area) area.replaceChildren(...nodes);
  } catch (error) {
    console.warn("Conversation keys not drawn:", error);
    drawnDescription = "";
  }
}
