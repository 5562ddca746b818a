// One drawn message of the conversation view: its header (message-header.js), its bubble with
// the text, the attachment link (and image for GIFs) and the report link. Everything from the
// record is set as text; only http and https addresses become links, and only those on the
// raw-file root's origin become images.
import { currentUserId } from "../accounts/session.js";
import { imageAddress } from "./attachments.js";
import { buildMessageHeader } from "./message-header.js";
import { messageMarkNodes } from "./message-marks.js";
import { reportedAuthor, shownMessageText } from "./message-trust.js";
import { askToReportMessage } from "./reports.js";
import { webAddress } from "../shell/shell.js";
import { shownText, storedText } from "../store/stored-values.js";

export { messageTimeValue } from "./message-header.js";

const MESSAGE_REPORT_EXCERPT_LENGTH = 120;
const ATTACHMENT_TEXT_TYPES = ["photo", "file", "voice"];

function bubbleText(msg) {
  const text = shownMessageText(msg);
  const fileName = shownText(msg.fileName);
  if (fileName === "") return text;
  if (msg.type === "gif") return "[GIF] " + fileName;
  if (ATTACHMENT_TEXT_TYPES.includes(msg.type)) return text + " " + fileName;
  return text;
}

function newElement(tag, className) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  return element;
}

function attachmentNodes(msg, address) {
  const nodes = [newElement("br")];
  const imageSource = imageAddress(address);
  if (msg.type === "gif" && imageSource !== null) {
    const image = newElement("img", "chat-gif");
    image.src = imageSource;
    image.alt = "";
    nodes.push(image, newElement("br"));
  }
  const link = newElement("a");
  link.href = address;
  link.target = "_blank";
  link.rel = "noopener noreferrer";
  link.textContent = "Pobierz / podgląd";
  nodes.push(link);
  return nodes;
}

function reportNodes(msg) {
  const block = newElement("div", "small report");
  const link = newElement("a");
  link.href = "#";
  link.textContent = "Zgłoś wiadomość";
  link.addEventListener("click", (event) => {
    event.preventDefault();
    askToReportMessage(storedText(msg.id), reportedAuthor(msg), shownMessageText(msg).slice(0, MESSAGE_REPORT_EXCERPT_LENGTH), msg);
  });
  block.append(link);
  return [newElement("br"), block];
}

export function buildMessageBlock(msg) {
  const own = msg.from === currentUserId();
  const block = newElement("div", own ? "msg me" : "msg");
  const meta = buildMessageHeader(msg);
  const bubble = newElement("div", "bubble");
  bubble.append(bubbleText(msg));
  const address = webAddress(msg.fileUrl);
  if (address !== null) bubble.append(...attachmentNodes(msg, address));
  if (!own) bubble.append(...reportNodes(msg));
  block.append(meta, ...messageMarkNodes(msg), bubble);
  return block;
}
