"use strict";
// The shared GIF catalogue (a JSON array of GIF records): its read and write.

let gifsMeta = [];
let gifsMetaSha = null;
let gifsLoaded = false;
// True when the stored catalogue holds something that is not a readable list (it does
// not parse, or parses to a non-array). The page then shows an empty catalogue, and the
// catalogue's write must refuse to replace the stored file while this is set, so that
// nothing stored is lost; a forced read that succeeds clears it.
let gifsMetaUnreadable = false;
// Records this page added that no write has stored yet, and whether the last write failed.
// A refused write usually means another client's add moved the stored catalogue on, so the
// next add reads it again rather than be refused with the same stale sha until a reload.
let gifsMetaUnsaved = [];
let gifsMetaWriteFailed = false;

const GIF_CATALOGUE_DAMAGED_MESSAGE =
  "Plik GIF-ów w repozytorium jest uszkodzony – zapis wstrzymany, aby nie nadpisać danych.";

function gifMetaReadError(status) {
  return "Błąd odczytu GIF meta (" + status + ")";
}

function gifMetaWriteError(status) {
  return "Błąd zapisu GIF meta (" + status + ")";
}

// Makes sure the catalogue is in memory; reads again only when forced or after a failed read.
// A read overtaken by a write of the catalogue leaves the catalogue as it is.
async function loadGifsMeta(force) {
  if (gifsLoaded && !force) return;
  await readJsonFile(GITHUB_GIF_META, gifMetaReadError, () => [], {
    takeSha: (sha) => { gifsMetaSha = sha; },
    takeDocument: (read) => {
      const isList = Array.isArray(read.value);
      gifsMeta = isList ? read.value : [];
      gifsMetaUnreadable = !read.intact || !isList;
      gifsLoaded = true;
    },
  });
}

// Writes the whole in-memory catalogue over the stored one, never over a stored catalogue that
// could not be read: that would replace it with what this page added.
async function saveGifsMeta(message) {
  if (gifsMetaUnreadable) throw new Error(GIF_CATALOGUE_DAMAGED_MESSAGE);
  const written = gifsMeta.slice();
  try {
    gifsMetaSha = await writeJsonFile(GITHUB_GIF_META, written, message || "Plotnix – update GIF meta",
      gifsMetaSha, gifMetaWriteError);
  } catch (error) {
    gifsMetaWriteFailed = true;
    throw error;
  }
  gifsMetaWriteFailed = false;
  gifsMetaUnsaved = gifsMetaUnsaved.filter((record) => !written.includes(record));
}

// Appends a record this page adds; it stays in memory until a write stores it.
function appendGifRecord(record) {
  gifsMeta.push(record);
  gifsMetaUnsaved.push(record);
}

// Makes sure the catalogue is in memory before an add. After a failed write the stored
// catalogue is read again and this page's unsaved records are appended to it, in their order,
// so the next write carries the current sha and loses neither side's GIFs.
async function loadGifsMetaForAdd() {
  if (!gifsMetaWriteFailed) return loadGifsMeta();
  await loadGifsMeta(true);
  const stored = new Set(gifsMeta.map((record) => record && record.id));
  for (const record of gifsMetaUnsaved) {
    if (!stored.has(record.id)) gifsMeta.push(record);
  }
  gifsMetaWriteFailed = false;
}

// "GIF-", the time of adding in milliseconds since 1970, "-" and a random 0 to 9998.
function genGifId(time) {
  return "GIF-" + time.getTime() + "-" + Math.floor(Math.random() * 9999);
}
