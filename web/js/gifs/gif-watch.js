// The GIF catalogue reaches pages that are already open: while the GIF panel is open, the
// repository watch tells whenever the GIF folder changed (every GIF added changes it), and the
// catalogue is read again (a 304 when only an upload changed) and the list drawn anew. Opening
// the panel reads it as well, so a GIF added while it was closed is there on opening.
import { loadGifsMeta } from "./gif-catalogue.js";
import { renderGifList } from "./gif-list.js";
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

watchFolder("gifs", {
  paths: () => (gifPanelOpen() ? [GITHUB_GIF_DIR] : []),
  changed: refreshGifCatalogue,
});
