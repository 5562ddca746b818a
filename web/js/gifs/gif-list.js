// The GIF panel's list (scope "Globalne" or "Moje", search over title, category and the
// uploader's nick, in the order of adding) and the upload row that adds a GIF to the catalogue.
import { getUserById } from "../accounts/account-document.js";
import { currentUserId } from "../accounts/session.js";
import { bindAttachment, imageAddress, uploadAttachment } from "../chat/attachments.js";
import { GIF_CATALOGUE_DAMAGED_MESSAGE, addToLatestGifCatalogue, genGifId, gifCatalogueUnreadable, heldGifCatalogue, loadGifsMeta } from "./gif-catalogue.js";
import { showChosenGifFileName } from "./gif-file-chooser.js";
import { onGifClick } from "./gif-picker.js";
import { onePress } from "../shell/one-press.js";
import { errorText, fieldValue, isShown, setShown, setText, webAddress } from "../shell/shell.js";
import { drawEach, isPlainObject, shownText } from "../store/stored-values.js";

const GIF_LIST_EMPTY_TEXT = "(brak GIF-ów w tej kategorii / filtrze)";
const GIF_LIST_ERROR_TEXT = "Błąd ładowania GIF-ów.";

// ---- A record's values as shown; records may lack any of them ----

export function gifTitleText(g) {
  return shownText(g.title) || "(bez nazwy)";
}

export function gifCategoryText(g) {
  return shownText(g.category) || "brak";
}

export function gifAuthorText(g) {
  return shownText(g.ownerNick) || shownText(g.owner);
}

// The thumbnail box of the list (class gif-thumb) or the preview (gif-preview-thumb): the GIF's
// image filling it when its address is on the raw-file root's origin; in the preview, a link
// for another http or https address, never loaded by itself; empty otherwise.
export function buildGifThumb(g, className) {
  const box = document.createElement("div");
  box.className = className;
  const imageSource = imageAddress(g.url);
  const address = webAddress(g.url);
  if (imageSource !== null) {
    const image = document.createElement("img");
    image.src = imageSource;
    image.alt = "";
    box.append(image);
  } else if (address !== null && className === "gif-preview-thumb") {
    const link = document.createElement("a");
    link.href = address;
    link.target = "_blank";
    link.rel = "noopener noreferrer";
    link.textContent = "otwórz";
    link.title = "Obraz spoza repozytorium – otwiera się w nowym oknie";
    box.append(link);
  }
  return box;
}

// ---- The list ----

function gifScope() {
  const chosen = document.querySelector('input[name="gifScope"]:checked');
  return chosen ? chosen.value : "global";
}

// Trimmed and lower-cased the same way in every locale.
function gifSearchText() {
  const field = document.getElementById("gifSearch");
  return field ? field.value.trim().toLowerCase() : "";
}

function gifMatchesSearch(g, search) {
  return [g.title, g.category, g.ownerNick].some((value) => shownText(value).toLowerCase().includes(search));
}

// The catalogue's records that the scope and the search keep, in catalogue order. Elements
// that are not records are never listed.
function shownGifs() {
  let gifs = heldGifCatalogue().filter(isPlainObject);
  const me = getUserById(currentUserId());
  if (gifScope() === "mine" && me) gifs = gifs.filter((g) => g.owner === me.id);
  const search = gifSearchText();
  if (search !== "") gifs = gifs.filter((g) => gifMatchesSearch(g, search));
  return gifs;
}

function gifListNote(text) {
  const note = document.createElement("div");
  note.className = "small gif-note";
  note.textContent = text;
  return note;
}

function buildGifItem(g) {
  const item = document.createElement("div");
  item.className = "list-item gif-item";
  const title = document.createElement("b");
  title.textContent = gifTitleText(g);
  const id = document.createElement("span");
  id.className = "id";
  id.textContent = "[" + shownText(g.id) + "]";
  const details = document.createElement("div");
  details.className = "small";
  details.textContent = "kategoria: " + gifCategoryText(g) + " • autor: " + gifAuthorText(g);
  const text = document.createElement("div");
  text.append(title, " ", id, details);
  item.append(buildGifThumb(g, "gif-thumb"), text);
  item.addEventListener("click", () => onGifClick(g));
  return item;
}

export async function renderGifList() {
  const list = document.getElementById("gifList");
  if (!list) return;
  const count = document.getElementById("gifCountLabel");
  try {
    await loadGifsMeta();
  } catch (error) {
    console.error(error);
    list.replaceChildren(gifListNote(GIF_LIST_ERROR_TEXT));
    if (count) count.textContent = "(błąd)";
    return;
  }
  const gifs = shownGifs();
  list.replaceChildren(drawEach(gifs, buildGifItem));
  if (count) count.textContent = "(" + gifs.length + " znalezionych)";
  if (gifs.length === 0) list.replaceChildren(gifListNote(GIF_LIST_EMPTY_TEXT));
}

// ---- Adding a GIF ----

export function toggleGifUpload() {
  if (!document.getElementById("gifUploadRow")) return;
  setShown("gifUploadRow", !isShown("gifUploadRow"));
  setText("gifUploadStatus", "");
}

function clearGifUploadInputs() {
  for (const id of ["gifFileInput", "gifTitleInput", "gifCategoryInput"]) {
    const field = document.getElementById(id);
    if (field) field.value = "";
  }
  showChosenGifFileName();
}

// The add whose record is not stored yet: its file, title and category, its attachment (bound
// to the first press, so uploaded once) and, once uploaded, its record. Trying the same file
// with the same title and category again goes on with them, so a retry after any failure,
// a lost answer included, never uploads the file twice nor stores the GIF twice.
let pendingGifAdd = null;
// True while an add runs: it reads the latest catalogue and writes over it itself.
let gifAddRunning = false;

export function gifAddUnderWay() {
  return gifAddRunning;
}

function pendingAddFor(file, title, category) {
  const pending = pendingGifAdd;
  return pending && pending.file === file && pending.title === title && pending.category === category ? pending : null;
}

function newGifRecord(uploaded, title, category, me) {
  const now = new Date();
  return {
    id: genGifId(now),
    title: title,
    category: category,
    owner: me.id,
    ownerNick: me.nick,
    url: uploaded.fileUrl,
    path: uploaded.path,
    createdAt: now.toISOString(),
  };
}

// The catalogue is read, and found writable, before the file is uploaded, so that an add bound
// to be refused leaves no uploaded file without a record behind.
async function addGifToCatalogue(file, title, category, me) {
  let pending = pendingAddFor(file, title, category);
  if (!pending) {
    await loadGifsMeta(true);
    if (gifCatalogueUnreadable()) throw new Error(GIF_CATALOGUE_DAMAGED_MESSAGE);
    pending = { file: file, title: title, category: category, attachment: bindAttachment(file, "gif"), record: null };
    pendingGifAdd = pending;
  }
  if (!pending.record) {
    const uploaded = await uploadAttachment(pending.attachment, "gifUploadStatus");
    pending.record = newGifRecord(uploaded, title, category, me);
  }
  await addToLatestGifCatalogue(pending.record, "gifUploadStatus");
  pendingGifAdd = null;
}

// "Wyślij GIF": disabled while its add runs, so one press adds one GIF.
export const uploadGif = onePress("gifUploadBtn", async () => {
  setText("gifUploadStatus", "");
  const input = document.getElementById("gifFileInput");
  const file = input && input.files && input.files.length > 0 ? input.files[0] : null;
  if (!file) {
    setText("gifUploadStatus", "Wybierz plik GIF.", false);
    return;
  }
  const title = fieldValue("gifTitleInput").trim() || file.name;
  const category = fieldValue("gifCategoryInput").trim();
  const me = getUserById(currentUserId());
  if (!me) {
    setText("gifUploadStatus", "Musisz być zalogowany.", false);
    return;
  }
  setText("gifUploadStatus", "Wysyłanie GIF-a...", true);
  gifAddRunning = true;
  try {
    await addGifToCatalogue(file, title, category, me);
  } catch (error) {
    console.error(error);
    setText("gifUploadStatus", "Błąd wysyłania GIF-a: " + errorText(error), false);
    return;
  } finally {
    gifAddRunning = false;
  }
  clearGifUploadInputs();
  setText("gifUploadStatus", "GIF dodany.", true);
  renderGifList();
});
