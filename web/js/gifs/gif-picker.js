// The GIF picker: the chat view's "GIF" button opens the GIF panel in GIF mode, a click on a
// listed GIF previews it with "Wyślij" and "Zgłoś GIF", and a GIF is sent as a message of type
// "gif" pointing at the catalogue's image (nothing is uploaded).
import { onSessionEnd } from "../accounts/session.js";
import { imageAddress } from "../chat/attachments.js";
import { showChatHint, showChatRefusal } from "../chat/chat-status.js";
import { askToReportGif } from "../chat/reports.js";
import { hasChatTarget, sendChatInternal } from "../chat/sending.js";
import { buildGifThumb, gifAuthorText, gifCategoryText, gifTitleText, renderGifList } from "./gif-list.js";
import { refreshGifCatalogue } from "./gif-watch.js";
import { onePress } from "../shell/one-press.js";
import { setShown } from "../shell/shell.js";
import { isPlainObject, shownText, storedText } from "../store/stored-values.js";

export const GIF_PREVIEW_HINT = "Kliknij GIF z listy, aby zobaczyć podgląd.";
const SEND_SELECTED_GIF_BUTTON = "gifSendSelectedBtn";
const GIF_FOREIGN_ADDRESS_TEXT = "Błąd: ten GIF leży poza repozytorium – nie można go wysłać.";

// GIF mode only decides whether picking a GIF shows a hint; the preview's buttons always work.
export let gifSendMode = false;
export let selectedGifObj = null;

export function startGifSend() {
  if (!hasChatTarget()) {
    showChatRefusal("Najpierw wybierz rozmówcę lub grupę.");
    return;
  }
  gifSendMode = true;
  selectedGifObj = null;
  showChatHint("Tryb GIF: wybierz GIF z listy, a potem kliknij „Wyślij”.", true);
  const panel = document.getElementById("gifPanel");
  if (panel) {
    setShown("gifPanel", true);
    renderGifList();
    refreshGifCatalogue().catch((error) => console.warn("GIF catalogue not read again:", error));
    panel.scrollIntoView({ behavior: "smooth", block: "start" });
  }
  const info = document.getElementById("gifInfo");
  if (info) info.textContent = GIF_PREVIEW_HINT;
}

function previewLine(...parts) {
  const line = document.createElement("div");
  line.append(...parts);
  return line;
}

function previewButton(label, handler, id) {
  const button = document.createElement("button");
  if (id) button.id = id;
  button.type = "button";
  button.textContent = label;
  button.addEventListener("click", handler);
  return button;
}

function buildGifPreview(g) {
  const title = document.createElement("b");
  title.textContent = gifTitleText(g);
  const actions = previewLine(
    previewButton("Wyślij", sendSelectedGif, SEND_SELECTED_GIF_BUTTON), " ",
    previewButton("Zgłoś GIF", () => askToReportGif(storedText(g.id))));
  actions.className = "gif-preview-actions";
  const text = document.createElement("div");
  text.append(
    previewLine(title),
    previewLine("Kategoria: " + gifCategoryText(g)),
    previewLine("Autor: " + gifAuthorText(g)),
    actions);
  const preview = document.createElement("div");
  preview.className = "gif-preview";
  preview.append(buildGifThumb(g, "gif-preview-thumb"), text);
  return preview;
}

export function onGifClick(g) {
  selectedGifObj = g;
  const info = document.getElementById("gifInfo");
  if (info) info.replaceChildren(buildGifPreview(g));
  if (gifSendMode) showChatHint("Wybrano GIF – kliknij „Wyślij”, aby go wysłać.", true);
}

// GIF mode ends with every send attempt, stored or not; the selection stays for another send.
// The preview's "Wyślij" stays disabled while its send runs.
export const sendSelectedGif = onePress(SEND_SELECTED_GIF_BUTTON, async () => {
  if (!selectedGifObj) {
    showChatRefusal("Najpierw wybierz GIF z listy.");
    return;
  }
  const sending = sendGifMessage(selectedGifObj);
  gifSendMode = false;
  await sending;
});

// Resolves whether the message was stored; the send step shows its outcome. A GIF whose
// address lies elsewhere than the raw-file root is not sent: every reader would load it.
async function sendGifMessage(g) {
  if (!isPlainObject(g) || !g.url) {
    showChatRefusal("Błąd: brak danych GIF-a.");
    return false;
  }
  const address = imageAddress(g.url);
  if (address === null) {
    showChatRefusal(GIF_FOREIGN_ADDRESS_TEXT);
    return false;
  }
  const title = shownText(g.title);
  return sendChatInternal("[GIF] " + title, "gif", {
    fileId: storedText(g.id),
    fileName: title || "GIF",
    fileUrl: g.url,
  }, { successText: "GIF wysłany na czat." });
}

onSessionEnd(() => {
  gifSendMode = false;
  selectedGifObj = null;
});
