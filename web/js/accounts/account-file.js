// The account document's read and write through the list-file worker (listFileCall), under the
// same rule for reads overtaken by writes as every JSON file (sharedRead and countedWrite,
// store-client.js). Fetching, decoding, parsing and comparing run in the worker
// (account-file-operations.js): a changed version arrives as its changed records, a first one
// in chunks, each its own task; a write sends only the records the action changed, and the
// worker writes them into the text of the version they were made on.
import { ACCOUNT_CHUNK_RECORDS } from "../store/account-file-operations.js";
import { answerLostError, answerSha, b64EncodeUnicode, gitBlobSha, toJsonText } from "../store/contents-format.js";
import { listFileCall, outcomeError } from "../store/list-files.js";
import { setOwnMember } from "../store/stored-values.js";
import { noteRate, noteRates, untilLimitPauseEnds } from "../store/rate-limits.js";
import { contentsUrl, contentsWrite, countedWrite, githubHeaders, readRefusalError, repoApiUrl, requireUsableSettings, sharedRead, tellStoredWrite, writeRefusal } from "../store/store-client.js";

// The version that the last decoded answer's ETag names: { etag, sha }.
let accountFileEtag = null;

// The whole version `sha` of `count` records, chunk by chunk, keys in stored order.
async function takeAccountChunks(sha, count) {
  const doc = {};
  for (let from = 0; from < count; from += ACCOUNT_CHUNK_RECORDS) {
    const entries = await listFileCall("accountChunk", { sha: sha, from: from });
    if (entries === null) throw new Error("Account document version " + sha + " no longer held.");
    for (const [key, value] of entries) setOwnMember(doc, key, value);
  }
  return doc;
}

// The read's outcome as what the owner installs: { sha, value, intact } for a whole document,
// { sha, delta } for changed records, { sha } for the held version, { unreadable } for a
// version that is no readable object (not UTF-8, not JSON, not an object).
async function accountVersionFromOutcome(outcome) {
  if (outcome.unreadable) return { sha: outcome.sha, unreadable: true };
  switch (outcome.kind) {
    case "same": return { sha: outcome.sha };
    case "delta": return { sha: outcome.sha, delta: { changed: outcome.changed, removed: outcome.removed } };
    default: return { sha: outcome.sha, value: await takeAccountChunks(outcome.sha, outcome.count), intact: true }; // chunked
  }
}

// Reads the account document for its owner, as readJsonFile does (same rule and callbacks),
// with `heldSha` the version the owner holds (null when absent, undefined when none):
//   takeSha(sha), then takeDocument({ value, intact }) for a whole version, or
//   takeChanges({ changed, removed }) for the records that differ from the held version;
//   takeUnreadable() alone for a version that is no readable object, which is never held.
export function readAccountFile(path, readErrorText, owner) {
  return sharedRead(path, async (isCurrent) => {
    requireUsableSettings();
    await untilLimitPauseEnds();
    const heldSha = owner.heldSha === undefined ? null : owner.heldSha;
    const outcome = await listFileCall("accountRead", {
      url: contentsUrl(path),
      blobUrl: repoApiUrl("/git/blobs/"),
      headers: githubHeaders(),
      heldSha: heldSha,
      knownEtag: heldSha && accountFileEtag && accountFileEtag.sha === heldSha ? accountFileEtag.etag : null,
    });
    if (outcome.kind === "absent") {
      if (!isCurrent()) return false;
      owner.takeSha(null);
      if (owner.heldSha !== null) owner.takeDocument({ value: null, intact: true });
      return true;
    }
    noteRates(outcome.rates);
    if (outcome.kind === "status") throw readRefusalError(outcome, readErrorText);
    if (outcome.kind === "error") throw outcomeError(outcome);
    if (outcome.etag && outcome.sha && !outcome.unreadable) accountFileEtag = { etag: outcome.etag, sha: outcome.sha };
    const version = await accountVersionFromOutcome(outcome);
    if (!isCurrent()) return false;
    if (version.unreadable) {
      owner.takeUnreadable();
      return true;
    }
    owner.takeSha(version.sha);
    if (version.delta) owner.takeChanges(version.delta);
    else if (version.value !== undefined) owner.takeDocument({ value: version.value, intact: version.intact });
    return true;
  });
}

// The records of `draft` that are not those of `held`, by identity: [[key, value]...], and
// the keys it no longer has.
function accountDraftChanges(held, draft) {
  const changed = [];
  for (const key of Object.keys(draft)) {
    if (!Object.hasOwn(held, key) || held[key] !== draft[key]) changed.push([key, draft[key]]);
  }
  const removed = Object.keys(held).filter((key) => !Object.hasOwn(draft, key));
  return { changed: changed, removed: removed };
}

// Writes `draft` whole from the page: the worker no longer holds the version it was made on.
async function writeWholeAccountFile(path, draft, message, sha, writeErrorText) {
  const text = toJsonText(draft);
  if (sha && (await gitBlobSha(text)) === sha) return { sha: sha, unchanged: true };
  const written = await contentsWrite(path, b64EncodeUnicode(text), message, sha, writeErrorText);
  const newSha = answerSha(written);
  listFileCall("accountRemember", { sha: newSha, doc: draft });
  return { sha: newSha, unchanged: false };
}

// Writes `draft`, made from `held` (the version `sha`), as writeJsonFile writes a JSON file:
// { sha, unchanged }, the new sha, or the held one with `unchanged` when the draft's text is
// the stored one, which is then not written. A write without a usable answer throws
// answerLostError, as contentsWrite does. The worker
// writes the version it holds with the records the draft changed; only when it no longer holds
// that version is the whole document encoded and sent from here.
export function writeAccountFile(path, held, draft, message, sha, writeErrorText) {
  return countedWrite(path, async () => {
    requireUsableSettings();
    await untilLimitPauseEnds();
    if (held && sha) {
      const changes = accountDraftChanges(held, draft);
      const written = await listFileCall("accountWrite", {
        url: contentsUrl(path), headers: githubHeaders(), message: message, baseSha: sha,
        changed: changes.changed, removed: changes.removed,
      });
      if (written !== null) {
        if (written.rate) noteRate(written.rate);
        if (written.answerLost) throw answerLostError();
        if (written.status !== undefined) throw writeRefusal(written.status, written.message, writeErrorText, written.rate);
        if (written.unchanged !== true) tellStoredWrite(path);
        return { sha: written.sha, unchanged: written.unchanged === true };
      }
    }
    return writeWholeAccountFile(path, draft, message, sha, writeErrorText);
  });
}
