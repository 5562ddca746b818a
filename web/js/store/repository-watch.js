// The repository watch: while someone is signed in, one chain of beats finds out what changed in
// the shared files and has their owners read them, at the pace read-pace.js allows. Each read
// is one of:
// - the root listing (a 304 while nothing changed anywhere), after which every watched file
//   whose listed sha is not the one its owner holds is read by its owner, and every watched
//   folder whose tree sha moved is told; or
// - the open conversation's own file, when the listing is not due: a 304 while the conversation
//   is quiet, so it stays live once a second even when the listing costs the hourly budget.
// The page's own stored writes and the window coming back into sight bring a read at once. While
// the service's limit pauses the page, nothing is read.
import { averaged, hourlySpacingMs, listingSpacingMs, readAllowance, refilledPoints } from "./read-pace.js";
import { hourlyBudget, hourlySpending, lastHourlyReset, limitPauseEnd, onLimitPause } from "./rate-limits.js";
import { readRootListing } from "./repository-listing.js";
import { onStoredWrite } from "./store-client.js";
import { errorText } from "../shell/shell.js";

// name -> { paths(), heldSha(path), changed(paths) }: files whose owner reads them when the
// listing names another sha than the one held (undefined: none held yet).
const fileWatchers = new Map();
// name -> { paths(), changed(paths) }: folders told when their tree sha moved.
const folderWatchers = new Map();
// The open conversation's file: { path() (null while none is in sight), heldSha(path), read() }.
let openFileWatcher = null;
let onlinePeople = 1;

let running = false;
let session = 0;
let beatTimer = null;
let beatUnderWay = false;
let beatWanted = false;
let lastReadAt = -Infinity;
let lastListingAt = -Infinity;
let lastOpenReadAt = -Infinity;
// The listed sha each path's owner last read without failing: a version the owner does not
// take (one that does not decode) is not read again until the listing names another.
const readForListedSha = new Map();
// The shas of the last listing, the folders' tree shas among them; null before the session's
// first listing.
let lastListedShas = null;
// Running averages: the hourly cost of a listing and its follow-up reads, and of an open-file
// read.
let listingCost = null;
let openReadCost = null;
// The page's bucket of points (read-pace.js readAllowance) and when it last filled.
let bucketPoints = null;
let bucketAt = 0;
// Whether the next listing was asked for at once (the page's own write, the window shown
// again) rather than paced: such a listing is this page's own, not one every page makes.
let listingAtOnce = true;
// This page's paced listings of the last few minutes with what each cost: { at, cost }, oldest
// first. A page lists only now and then in a busy community, so its rate is taken over a longer
// time than the community's, which every page sees in every answer.
let listingsSpent = [];
const LISTINGS_KEPT_MS = 5 * 60 * 1000;
let watchStartedAt = 0;
// What the community spends of the hourly budget apart from the listings, in requests a second;
// kept from one window to the next, whose first answers do not tell it yet.
let othersPerSecond = 0;
// When a window ends, the pages that waited for it would all read the listing in its first
// second: each page waits a random while of its own after the reset.
const RESET_SPREAD_MS = 20 * 1000;
const resetDelayMs = Math.random() * RESET_SPREAD_MS;

export function watchFiles(name, watcher) {
  fileWatchers.set(name, watcher);
}

export function watchFolder(name, watcher) {
  folderWatchers.set(name, watcher);
}

export function watchOpenFile(watcher) {
  openFileWatcher = watcher;
}

// The number of people online (the signed-in user included), which divides the budgets.
export function setPeopleOnline(count) {
  onlinePeople = Number.isFinite(count) && count >= 1 ? Math.floor(count) : 1;
}

function openFilePath() {
  return openFileWatcher ? openFileWatcher.path() : null;
}

function currentView() {
  if (document.visibilityState === "hidden") return "hidden";
  return openFilePath() ? "conversation" : "visible";
}

// ---- After a listing: the owners' reads ----

function listedSha(shas, path) {
  return shas.has(path) ? shas.get(path) : null;
}

// The paths whose listed sha is not the held one; with `once`, only those whose owner has not
// read that listed sha yet without failing.
function changedFiles(paths, watcher, shas, once) {
  return paths.filter((path) => {
    const listed = listedSha(shas, path);
    return listed !== watcher.heldSha(path) && !(once && readForListedSha.get(path) === listed);
  });
}

async function runOwnerRead(changedPaths, read, shas) {
  try {
    await read(changedPaths);
    for (const path of changedPaths) readForListedSha.set(path, listedSha(shas, path));
  } catch (error) {
    console.warn("Repository watch: reading " + changedPaths.join(", ") + " failed:", errorText(error));
  }
}

// Has every owner read what changed for it; resolves the number of files read.
async function readChangedFiles(shas) {
  const reads = [];
  const paths = new Set();
  const open = openFilePath();
  if (open) {
    // The open conversation's read shows its own failures and is tried at every listing until
    // the held version is the listed one.
    const changed = changedFiles([open], openFileWatcher, shas, false);
    if (changed.length > 0) {
      reads.push(openFileWatcher.read().catch((error) => console.warn("Repository watch: the open file:", errorText(error))));
    }
    for (const path of changed) paths.add(path);
  }
  for (const watcher of fileWatchers.values()) {
    const changed = changedFiles(watcher.paths(), watcher, shas, true);
    if (changed.length > 0) reads.push(runOwnerRead(changed, watcher.changed, shas));
    for (const path of changed) paths.add(path);
  }
  for (const watcher of folderWatchers.values()) {
    const moved = lastListedShas === null ? [] : watcher.paths().filter((path) => listedSha(lastListedShas, path) !== listedSha(shas, path));
    if (moved.length > 0) reads.push(runOwnerRead(moved, watcher.changed, shas));
    for (const path of moved) paths.add(path);
  }
  lastListedShas = new Map(shas);
  await Promise.all(reads);
  return paths.size;
}

// The session's first listing reads every watched file once (nothing is held yet): that is the
// sign-in's cost, not what a listing costs, and it is kept out of the averages, which would
// otherwise slow the page down for minutes after every sign-in.
// Resolves the follow-up reads it made.
async function readListing() {
  const first = lastListedShas === null;
  const atOnce = listingAtOnce;
  listingAtOnce = false;
  lastListingAt = Date.now();
  const listing = await readRootListing();
  const reads = await readChangedFiles(listing.shas);
  if (first) return 0;
  const cost = (listing.changed ? 1 : 0) + reads;
  if (!atOnce) noteListingCost(cost, Date.now());
  listingCost = averaged(listingCost, cost);
  return reads;
}

async function readOpenFile() {
  lastOpenReadAt = Date.now();
  const path = openFilePath();
  const before = openFileWatcher.heldSha(path);
  await openFileWatcher.read();
  openReadCost = averaged(openReadCost, openFileWatcher.heldSha(path) !== before ? 1 : 0);
}

// ---- The beats ----
//
// A beat every second looks whether a read is due: the view's pace (read-pace.js) sets the time
// between two reads, and the hourly spacing of each kind of read whether the listing or the
// open file is the one. A change of view so takes effect within a second.

const BEAT_MS = 1000;

function noteListingCost(cost, now) {
  listingsSpent.push({ at: now, cost });
  while (listingsSpent.length > 0 && now - listingsSpent[0].at > LISTINGS_KEPT_MS) listingsSpent.shift();
}

// What the community spent lately apart from the listings, in requests a second: what the
// answers report spent over the last minute, less the listings of every page online at the rate
// this page made its own over the last few minutes.
function estimateOthersSpending(now) {
  const spending = hourlySpending(now);
  if (!spending) return;
  const ownCost = listingsSpent.reduce((sum, entry) => sum + entry.cost, 0);
  const ownSeconds = Math.max(spending.spanMs, Math.min(LISTINGS_KEPT_MS, now - watchStartedAt)) / 1000;
  othersPerSecond = Math.max(0, spending.used / (spending.spanMs / 1000) - (ownCost / ownSeconds) * onlinePeople);
}

// The listing may cost the hourly budget for every person online; the open conversation's own
// file only for those who have it open, so it is spaced as this page's alone.
function listingDue(budget, now) {
  if (!budget && now < lastHourlyReset() + resetDelayMs) return false;
  return now - lastListingAt >= listingSpacingMs(budget, onlinePeople, listingCost, now, othersPerSecond);
}

// A file that the last listing did not name is not read on its own: a read of a missing file
// is a 404, which costs the hourly budget every time, and the listing tells when it appears.
function openReadDue(budget, now) {
  if (lastListedShas !== null && !lastListedShas.has(openFilePath())) return false;
  return now - lastOpenReadAt >= hourlySpacingMs(budget, 1, openReadCost, now);
}

async function readWhatIsDue(now) {
  const view = currentView();
  const budget = hourlyBudget(now);
  estimateOthersSpending(now);
  const allowance = readAllowance(view, onlinePeople);
  bucketPoints = refilledPoints(bucketPoints === null ? allowance.capacity : bucketPoints, allowance, now - bucketAt);
  bucketAt = now;
  if (bucketPoints < 1 || now - lastReadAt < allowance.fastestTickMs) return;
  if (listingDue(budget, now)) {
    lastReadAt = now;
    bucketPoints -= 1 + (await readListing());
    return;
  }
  if (view === "conversation" && openReadDue(budget, now)) {
    lastReadAt = now;
    bucketPoints -= 1;
    await readOpenFile();
  }
}

function scheduleBeat(delay) {
  if (beatTimer) clearTimeout(beatTimer);
  beatTimer = setTimeout(watchBeat, Math.max(0, delay));
}

async function watchBeat() {
  beatTimer = null;
  if (!running) return;
  if (beatUnderWay) {
    beatWanted = true;
    return;
  }
  const beatSession = session;
  beatUnderWay = true;
  try {
    if (limitPauseEnd() === 0) await readWhatIsDue(Date.now());
  } catch (error) {
    console.warn("Repository watch:", errorText(error));
  } finally {
    beatUnderWay = false;
  }
  if (!running) return;
  // A beat asked for meanwhile, or a new session begun during this one's reads, comes at once.
  if (beatWanted || beatSession !== session) {
    beatWanted = false;
    scheduleBeat(0);
    return;
  }
  const pause = limitPauseEnd();
  scheduleBeat(pause !== 0 ? pause - Date.now() : BEAT_MS);
}

// A read of the listing at once (after the beat under way, if one is).
export function watchNow() {
  if (!running) return;
  lastReadAt = -Infinity;
  lastListingAt = -Infinity;
  listingAtOnce = true;
  if (beatUnderWay) beatWanted = true;
  else scheduleBeat(0);
}

export function startRepositoryWatch() {
  stopRepositoryWatch();
  running = true;
  watchStartedAt = Date.now();
  readForListedSha.clear();
  lastListedShas = null;
  listingCost = null;
  openReadCost = null;
  bucketPoints = null;
  listingsSpent = [];
  lastOpenReadAt = -Infinity;
  watchNow();
}

export function stopRepositoryWatch() {
  running = false;
  session += 1;
  beatWanted = false;
  if (beatTimer) clearTimeout(beatTimer);
  beatTimer = null;
}

export function repositoryWatchRunning() {
  return running;
}

// True while a read of the watch (or its owners' reads after it) is under way.
export function repositoryWatchBusy() {
  return beatUnderWay;
}

onStoredWrite(() => watchNow());
onLimitPause((until) => {
  if (running && !beatUnderWay) scheduleBeat(until - Date.now());
});
document.addEventListener("visibilitychange", () => {
  if (document.visibilityState !== "hidden") watchNow();
});
