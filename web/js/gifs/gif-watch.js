// The GIF catalogue reaches pages that are already open: while the GIF panel is open, the
// repository watch tells whenever the GIF folder changed (every GIF added changes it), and the
// catalogue is read again (a 304 when only an upload changed) and the list drawn anew. Opening
// the panel reads it as well, so a GIF added while it was closed is there on opening.
import { loadGifsMeta } from "./gif-catalogue.js";
import { gifAddUnderWay, renderGifList } from "./gif-list.js";
import { isShown } from "../shell/shell.js";
import { GITHUB_GIF_DIR } from "../store/store-client.js";
import { watchFolder } from "../store/repository-watch.js";

function gifPanelOpen() {
  return isShown("viewChat") && isShown("gifPanel");
}

// Reads the latest catalogue and draws the list from it; a failed read leaves both as they are.
export async function refreshGifCatalogue() {
  await loadGifsMeta(true);
  if (gifPanelOpen()) renderGifList();
}

// The page's own add moves the folder too, by its upload and then its catalogue write: a read
// then would only race that write (and fetch in full what the add is about to hold), and the add
// works on the latest catalogue and draws the list itself.
watchFolder("gifs", {
  paths: () => (gifPanelOpen() && !gifAddUnderWay() ? [GITHUB_GIF_DIR] : []),
  changed: refreshGifCatalogue,
});
