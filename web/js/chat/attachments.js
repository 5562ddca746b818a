// Attachments: photos, files, voice recordings and GIFs stored as new files in the repository
// (one commit each), and the addresses that messages and GIF records keep.
import { GITHUB_OWNER, GITHUB_RAW_ROOT, GITHUB_REPO } from "../shell/settings.js";
import { webAddress } from "../shell/shell.js";
import { GITHUB_GIF_DIR, GITHUB_UPLOAD_DIR, contentsWrite } from "../store/store-client.js";

// Larger files are refused before anything is read or sent. The hosted service takes files of
// up to 100 MB through its contents API, but only after the whole file has travelled as Base64
// in one request (about 133 MB held in the page for a 100 MB file); 25 MiB is the service's own
// limit for files added from a browser.
const ATTACHMENT_MAX_BYTES = 25 * 1024 * 1024;
const ATTACHMENT_TOO_LARGE_MESSAGE = "Plik jest za duży – największy dozwolony rozmiar to 25 MB.";

function genFileId() {
  return "FILE-" + Date.now() + "-" + Math.floor(Math.random() * 9999);
}

// Every UTF-16 code unit outside A-Z, a-z, 0-9, "_", "-" and "." becomes one "_".
function safeFileName(name) {
  return String(name).replace(/[^A-Za-z0-9_.-]/g, "_");
}

function attachmentFolder(kind) {
  return kind === "gif" ? GITHUB_GIF_DIR : GITHUB_UPLOAD_DIR;
}

function rawFileUrl(path) {
  return GITHUB_RAW_ROOT + "/" + GITHUB_OWNER + "/" + GITHUB_REPO + "/main/" + path;
}

function readFileAsDataUrl(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.addEventListener("load", () => resolve(reader.result));
    reader.addEventListener("error", () => reject(new Error("Błąd odczytu pliku.")));
    reader.readAsDataURL(file);
  });
}

// Stores `file` as a new file and returns { fileId, fileName, fileUrl, path }.
export async function uploadFileToGithub(file, kind) {
  if (file.size > ATTACHMENT_MAX_BYTES) throw new Error(ATTACHMENT_TOO_LARGE_MESSAGE);
  const fileId = genFileId();
  const safeName = safeFileName(file.name);
  const path = attachmentFolder(kind) + "/" + fileId + "__" + safeName;
  const dataUrl = await readFileAsDataUrl(file);
  const comma = typeof dataUrl === "string" ? dataUrl.indexOf(",") : -1;
  if (comma < 0) throw new Error("Niepoprawne dane pliku.");
  const written = await contentsWrite(path, dataUrl.slice(comma + 1), "Plotnix – upload " + kind + " " + safeName,
    null, (status) => "GitHub upload error (" + status + ").");
  const downloadUrl = written && written.download_url;
  return {
    fileId: fileId,
    fileName: file.name,
    fileUrl: typeof downloadUrl === "string" && downloadUrl !== "" ? downloadUrl : rawFileUrl(path),
    path: path,
  };
}

// The origin images may come from: that of the deployment's raw-file root; null when the
// setting is not an address.
function imageOrigin() {
  try {
    return new URL(GITHUB_RAW_ROOT).origin;
  } catch (error) {
    return null;
  }
}

// The address as an image source, when it is an http or https address on the raw-file root's
// origin; null for any other value. Other addresses are shown as links only, never loaded.
export function imageAddress(value) {
  const address = webAddress(value);
  if (address === null) return null;
  const origin = imageOrigin();
  return origin !== null && new URL(address).origin === origin ? address : null;
}
