// The root listing of the repository: one conditional read tells the blob sha of every file at
// the root (the account document, the chat shards) and the tree sha of every folder (the GIF
// folder changes with every GIF added). While nothing changed it is a 304, free of the hourly
// budget; one point tells the page about every shared file at once.
import { contentsUrl, fetchFresh, readRefusal } from "./store-client.js";
import { isPlainObject } from "./stored-values.js";

let listingEtag = null;
// name -> sha of the last listing read whole.
let listedShas = new Map();

function listingReadError(status) {
  return "Błąd GitHub (" + status + ") przy odczycie listy plików.";
}

// The shas of a listing's entries by name, or null when it is not a list of entries with a
// text name and a text sha: such a listing tells nothing and never wipes what the page holds.
function shasOfListing(listing) {
  if (!Array.isArray(listing)) return null;
  const shas = new Map();
  for (const entry of listing) {
    if (!isPlainObject(entry) || typeof entry.name !== "string" || typeof entry.sha !== "string" || entry.sha === "") return null;
    shas.set(entry.name, entry.sha);
  }
  return shas;
}

// Reads the root listing: { changed, shas } with `shas` the latest listing's (name -> sha, an
// absent file has none) and `changed` false when it is the one read before. An empty repository
// lists nothing. Throws on a refused read (a limit refusal pauses the page) or a failed request.
export async function readRootListing() {
  const isHeldListing = (response) => response.ok && response.headers.get("ETag") !== null && response.headers.get("ETag") === listingEtag;
  const response = await fetchFresh(contentsUrl(""), (answer) => answer.status !== 404 && !isHeldListing(answer));
  if (response.status === 404) {
    const changed = listedShas.size > 0;
    listingEtag = null;
    listedShas = new Map();
    return { changed: changed, shas: listedShas };
  }
  if (!response.ok) throw await readRefusal(response, listingReadError);
  const etag = response.headers.get("ETag");
  if (isHeldListing(response)) return { changed: false, shas: listedShas };
  let shas = null;
  try {
    shas = shasOfListing(await response.json());
  } catch (error) {
    shas = null;
  }
  if (shas === null) return { changed: false, shas: listedShas };
  listingEtag = etag;
  listedShas = shas;
  return { changed: true, shas: shas };
}

// Forgets the listing (a session ended): the next read is taken whole.
export function forgetRootListing() {
  listingEtag = null;
  listedShas = new Map();
}
