// How fast the page may read. Every page of a community spends the same token's budgets, so
// each page paces itself from what the answers report and the number of people online, without
// talking to the others:
// - points a minute (every read costs one, a 304 too): the page takes its share of what the
//   service allows, weighing its own need against an assumed average need of each other page;
// - the hourly budget (a 304 is free, a 200 costs one): reads that are likely to cost are spaced
//   so that this page's share of what remains lasts until the window's reset;
// - each view has a fastest pace of its own: an open conversation in sight once a second, another
//   view in sight every few seconds, a hidden window a few times a minute.
// Pure functions: the watch (repository-watch.js) gives them the state and follows their answer.

export const POINTS_PER_MINUTE = 900;
// What the reads of all pages may take of the points; the rest is for writes and actions.
const READ_POINTS_SHARE = 0.8;
// The need assumed of each other page online, in reads a minute: between a hidden window and
// an open conversation.
const OTHER_PAGE_READS_PER_MINUTE = 30;

// `readsPerMinute`: what a quiet page of the view reads at its fastest pace, its need.
export const VIEW_PACE = {
  conversation: { readsPerMinute: 60, fastestTickMs: 1000 },
  visible: { readsPerMinute: 15, fastestTickMs: 4000 },
  hidden: { readsPerMinute: 3, fastestTickMs: 20000 },
};

// Kept of the hourly budget for writes and actions: reads that cost stop before it.
const HOURLY_RESERVE_SHARE = 0.02;
const HOURLY_RESERVE_MIN = 20;

function onlineCount(online) {
  return Number.isFinite(online) && online >= 1 ? Math.floor(online) : 1;
}

// The reads a minute this page may make in `view` with `online` people online (itself
// included): its share of the community's points, by its need against the others' assumed need.
// Alone, a page could take all of them; the view's fastest pace keeps it far below.
export function pageReadsPerMinute(view, online) {
  const need = VIEW_PACE[view].readsPerMinute;
  const others = (onlineCount(online) - 1) * OTHER_PAGE_READS_PER_MINUTE;
  return (POINTS_PER_MINUTE * READ_POINTS_SHARE * need) / (need + others);
}

// The page's reads as a bucket of points: it fills at the page's share of the points a minute
// and holds a few seconds of them, so a listing's follow-up reads are paid back over the next
// seconds instead of holding up the next read of an open conversation. A read needs a point in
// the bucket and the view's fastest pace, and takes a point for itself and each follow-up read.
const BUCKET_SECONDS = 10;
const BUCKET_MIN_POINTS = 2;

export function readAllowance(view, online) {
  const perMinute = pageReadsPerMinute(view, online);
  return {
    perMs: perMinute / 60000,
    capacity: Math.max(BUCKET_MIN_POINTS, (perMinute * BUCKET_SECONDS) / 60),
    fastestTickMs: VIEW_PACE[view].fastestTickMs,
  };
}

// The points in the bucket `elapsedMs` after it held `points`.
export function refilledPoints(points, allowance, elapsedMs) {
  return Math.min(allowance.capacity, points + Math.max(0, elapsedMs) * allowance.perMs);
}

function spendableOf(hourly) {
  return hourly.remaining - Math.max(HOURLY_RESERVE_MIN, hourly.limit * HOURLY_RESERVE_SHARE);
}

// The time between two reads that cost `cost` of the hourly budget on average, so that this
// page's share of what remains above the reserve (one of `sharers`) lasts until the reset.
// 0 while the budget is unknown (the local store without limits) or the reads cost nothing;
// until the reset when nothing above the reserve remains.
export function hourlySpacingMs(hourly, sharers, cost, now) {
  if (!hourly || !(cost > 0)) return 0;
  const untilReset = Math.max(1000, hourly.reset - now);
  const spendable = spendableOf(hourly);
  if (spendable <= 0) return untilReset;
  return Math.min(untilReset, (cost * onlineCount(sharers) * untilReset) / spendable);
}

// The listings plan for this share of what may be spent: the rest spends in bursts (a friend
// added brings every page's read of the account document at once) that a rate of the last
// minute tells only afterwards.
const LISTING_PLAN_SHARE = 0.85;

// The listings' share. A listing in a busy community costs the hourly budget for every person
// online, while the community's writes and the reads of open conversations (which only those
// who have them open make) spend the same budget. So each page takes what the whole community
// spends apart from the listings (`othersPerSecond`: what the answers report spent, less the
// listings of every page online at the rate this page makes its own) off what may be spent
// until the reset, and spaces its listings so that the community's listings take no more than
// the rest. Every page sees the same figures, so they all space alike without talking to each
// other.
export function listingSpacingMs(hourly, online, cost, now, othersPerSecond) {
  if (!hourly || !(cost > 0)) return 0;
  const untilReset = Math.max(1000, hourly.reset - now);
  const spendable = spendableOf(hourly);
  if (spendable <= 0) return untilReset;
  const forListings = (LISTING_PLAN_SHARE * spendable) / (untilReset / 1000) - Math.max(0, othersPerSecond || 0);
  if (forListings <= 0) return untilReset;
  return Math.min(untilReset, (cost * onlineCount(online) * 1000) / forListings);
}

// A running average of a cost per read, so that one dear read does not stall the page.
export function averaged(previous, sample) {
  return previous === null ? sample : previous * 0.8 + sample * 0.2;
}
