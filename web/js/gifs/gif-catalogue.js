// The shared GIF catalogue (a JSON array of GIF records): its read and write.
import { runFileAction } from "../store/file-actions.js";
import { GITHUB_GIF_META, readJsonFile, writeJsonFile } from "../store/store-client.js";
import { isPlainObject } from "../store/stored-values.js";

export let gifsMeta = [];
export let gifsMetaSha = null;
export let gifsLoaded = false;
// True when the latest stored catalogue is not a readable list (it does not decode, does not
// parse, or parses to a non-array). The page then keeps the catalogue it held (empty when it
// held none) and no sha of that version, and the catalogue's write must refuse to replace the
// stored file while this is set, so that nothing stored is lost; a read of a readable version
// clears it.
export let gifsMetaUnreadable = false;
export const GIF_CATALOGUE_DAMAGED_MESSAGE =
  "Plik GIF-ów w repozytorium jest uszkodzony – zapis wstrzymany, aby nie nadpisać danych.";

function gifMetaReadError(status) {
  return "Błąd odczytu GIF meta (" + status + ")";
}

function gifMetaWriteError(status) {
  return "Błąd zapisu GIF meta (" + status + ")";
}

// Makes sure the catalogue is in memory; reads again only when forced or after a failed read.
// A read overtaken by a write of the catalogue leaves the catalogue as it is.
export async function loadGifsMeta(force) {
  if (gifsLoaded && !force) return;
  await readJsonFile(GITHUB_GIF_META, gifMetaReadError, () => [], {
    accepts: Array.isArray,
    takeSha: (sha) => { gifsMetaSha = sha; },
    takeDocument: (read) => {
      gifsMeta = read.value;
      gifsMetaUnreadable = false;
      gifsLoaded = true;
    },
    takeUnreadable: () => {
      gifsMetaUnreadable = true;
      gifsLoaded = true;
    },
  });
}

// Writes `list` over the catalogue version the page holds, never over a stored catalogue that
// could not be read: that would replace it with what this page added. Memory takes the list
// only once the write has succeeded.
export async function writeGifsMeta(list, message) {
  if (gifsMetaUnreadable) throw new Error(GIF_CATALOGUE_DAMAGED_MESSAGE);
  gifsMetaSha = await writeJsonFile(GITHUB_GIF_META, list, message, gifsMetaSha, gifMetaWriteError);
  gifsMeta = list;
  gifsLoaded = true;
}

// Adds `record` to the latest stored catalogue as a file action (read, write, and on a
// version conflict all again). A record whose ID is stored already is not added twice. A wait
// for the service's limit is told on the line `statusId`.
export function addToLatestGifCatalogue(record, statusId) {
  return runFileAction(async () => {
    await loadGifsMeta(true);
    if (gifsMetaUnreadable) throw new Error(GIF_CATALOGUE_DAMAGED_MESSAGE);
    if (gifsMeta.some((stored) => isPlainObject(stored) && stored.id === record.id)) return;
    await writeGifsMeta(gifsMeta.concat([record]), "Plotnix – new GIF");
  }, statusId);
}

// "GIF-", the time of adding in milliseconds since 1970, "-" and a random 0 to 9998.
export function genGifId(time) {
  return "GIF-" + time.getTime() + "-" + Math.floor(Math.random() * 9999);
}

// The catalogue as held: the list of records, and whether the stored one could not be read.
export function heldGifCatalogue() {
  return gifsMeta;
}

export function gifCatalogueUnreadable() {
  return gifsMetaUnreadable;
}
