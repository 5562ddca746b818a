// The header of one drawn message: "[time] Kasia (PLX-907672) ➜ Klasa 3b (GRP-391830)". Each
// party is its nick (for a group, its name) beside its ID, or the ID alone when the account
// document has no readable name for it; the time and the arrow always stay, so the header
// says at least what the bare IDs said. Names are isolated from the text around them (a name
// written right to left, or with direction marks, never reorders the IDs or the arrow).
import { getUserById, groupRecord } from "../accounts/account-document.js";
import { shownText } from "../store/stored-values.js";

const PARTY_CLASS = "meta-party";
// Which message each header belongs to, for drawing its names again.
const headerMessages = new WeakMap();

// Milliseconds since 1970 of the message's time, or null when it does not read as a date.
export function messageTimeValue(msg) {
  const time = msg.time;
  if (typeof time !== "string" && typeof time !== "number") return null;
  const value = new Date(time).getTime();
  return Number.isNaN(value) ? null : value;
}

// The local date and time, or the stored text itself when it does not read as a date.
function messageTimeText(msg) {
  const value = messageTimeValue(msg);
  return value === null ? shownText(msg.time) : new Date(value).toLocaleString();
}

// A name beside an ID as nodes: the name isolated, then " (ID)"; the ID alone when the name is
// empty or is the ID itself.
function nameBesideId(name, id) {
  if (name === "" || name === id || id === "") return [id];
  const isolated = document.createElement("bdi");
  isolated.textContent = name;
  return [isolated, " (" + id + ")"];
}

function senderNodes(msg) {
  const id = shownText(msg.from);
  const sender = getUserById(id);
  return nameBesideId(sender ? shownText(sender.nick) : "", id);
}

// The group for a group message, else the recipient.
function targetNodes(msg) {
  if (msg.group) {
    const id = shownText(msg.group);
    const group = groupRecord(id);
    return nameBesideId(group ? shownText(group.name) : "", id);
  }
  const id = shownText(msg.to);
  const recipient = getUserById(id);
  return nameBesideId(recipient ? shownText(recipient.nick) : "", id);
}

function partyElement(nodes) {
  const party = document.createElement("span");
  party.className = PARTY_CLASS;
  party.append(...nodes);
  return party;
}

// The sender, " ➜ " and the group or recipient, each named as nameBesideId names them.
function buildChatLabelForMessage(msg) {
  return [partyElement(senderNodes(msg)), " ➜ ", partyElement(targetNodes(msg))];
}

// The header element (class `meta`): "[time] " (left out when the message has no time), the
// label, then `marks`: nodes that say something about the message itself (how far its
// sender can be trusted, for one), each after a blank.
export function buildMessageHeader(msg, marks = []) {
  const meta = document.createElement("div");
  meta.className = "meta";
  if (msg.time !== undefined && msg.time !== null) meta.append("[" + messageTimeText(msg) + "] ");
  meta.append(...buildChatLabelForMessage(msg));
  for (const mark of marks) meta.append(" ", mark);
  headerMessages.set(meta, msg);
  return meta;
}

// Draws the names in the headers under `root` again from the account document as it is now
// (a nick or group name changed, or a sender became known); headers that read the same are
// left alone.
export function redrawHeaderNames(root) {
  for (const meta of root.querySelectorAll(".meta")) {
    const msg = headerMessages.get(meta);
    if (!msg) continue;
    const [sender, target] = meta.querySelectorAll(":scope > ." + PARTY_CLASS);
    replacePartyIfChanged(sender, senderNodes(msg));
    replacePartyIfChanged(target, targetNodes(msg));
  }
}

function replacePartyIfChanged(party, nodes) {
  if (!party) return;
  const text = nodes.map((node) => (typeof node === "string" ? node : node.textContent)).join("");
  if (party.textContent !== text) party.replaceChildren(...nodes);
}
