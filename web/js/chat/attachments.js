// Attachments: photos, files, voice recordings and GIFs stored as new files in the repository
// (one commit each), and the addresses that messages and GIF records keep. An attachment is
// bound to the press that sends it (bindAttachment): its file ID and path are fixed then, so it
// is uploaded once per press, and a try after a lost answer looks for that very file first.
import { GITHUB_OWNER, GITHUB_RAW_ROOT, GITHUB_REPO } from "../shell/settings.js";
import { webAddress } from "../shell/shell.js";
import { runFileAction } from "../store/file-actions.js";
import { GITHUB_GIF_DIR, GITHUB_UPLOAD_DIR, contentsWrite, readContentsAnswer } from "../store/store-client.js";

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

async function fileBase64(file) {
  const dataUrl = await readFileAsDataUrl(file);
  const comma = typeof dataUrl === "string" ? dataUrl.indexOf(",") : -1;
  if (comma < 0) throw new Error("Niepoprawne dane pliku.");
  return dataUrl.slice(comma + 1);
}

function uploadErrorText(status) {
  return "GitHub upload error (" + status + ").";
}

// An attachment of `file` as the kind, bound to one press: { file, kind, fileId, safeName,
// path, stored (the upload result once stored), mayBeStored (an upload whose outcome is not
// known) }.
export function bindAttachment(file, kind) {
  const fileId = genFileId();
  const safeName = safeFileName(file.name);
  return {
    file: file, kind: kind, fileId: fileId, safeName: safeName,
    path: attachmentFolder(kind) + "/" + fileId + "__" + safeName,
    stored: null, mayBeStored: false,
  };
}

function uploadResult(attachment, downloadUrl) {
  return {
    fileId: attachment.fileId,
    fileName: attachment.file.name,
    fileUrl: typeof downloadUrl === "string" && downloadUrl !== "" ? downloadUrl : rawFileUrl(attachment.path),
    path: attachment.path,
  };
}

// Stores the bound attachment once and returns { fileId, fileName, fileUrl, path }: a second
// call returns what the first stored. The upload is a file action: after a lost answer (or when
// an earlier call ended without knowing) the path is read first, and a file found there is
// the upload; a write refused because the path exists meanwhile looks again. A wait for the
// service's limit is told to `status` (see runFileAction).
export async function uploadAttachment(attachment, status) {
  if (attachment.stored) return attachment.stored;
  if (attachment.file.size > ATTACHMENT_MAX_BYTES) throw new Error(ATTACHMENT_TOO_LARGE_MESSAGE);
  const content = await fileBase64(attachment.file);
  const message = "Plotnix – upload " + attachment.kind + " " + attachment.safeName;
  try {
    attachment.stored = await runFileAction(async (attempt) => {
      if (attachment.mayBeStored || attempt.number > 1) {
        const found = await readContentsAnswer(attachment.path, uploadErrorText);
        if (found) return uploadResult(attachment, found.download_url);
      }
      const written = await contentsWrite(attachment.path, content, message, null, uploadErrorText);
      return uploadResult(attachment, written.download_url);
    }, status);
  } catch (error) {
    if (error.outcomeUnknown) attachment.mayBeStored = true;
    throw error;
  }
  attachment.mayBeStored = false;
  return attachment.stored;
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
