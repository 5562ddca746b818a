"use strict";
// The shared GIF catalogue (a JSON array of GIF records) and its read.

let gifsMeta = [];
let gifsMetaSha = null;
let gifsLoaded = false;
// True when the stored catalogue holds something that is not a readable list (it does
// not parse, or parses to a non-array). The page then shows an empty catalogue, and the
// catalogue's write must refuse to replace the stored file while this is set, so that
// nothing stored is lost; a forced read that succeeds clears it.
let gifsMetaUnreadable = false;

function gifMetaReadError(status) {
  return "Błąd odczytu GIF meta (" + status + ")";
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
