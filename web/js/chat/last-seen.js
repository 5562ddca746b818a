// What the signed-in user last saw of each conversation, kept per user in the browser's local
// storage: conversation key -> the time (milliseconds) of the newest message seen there. It is a
// convenience: when the storage is unavailable, full or cleared, messages only read as unread
// again.
import { isPlainObject } from "../store/stored-values.js";

const LAST_SEEN_KEY_PREFIX = "plotnix.lastSeen.";

function lastSeenStorageKey(userId) {
  return LAST_SEEN_KEY_PREFIX + userId;
}

// The user's map of conversation key -> time; empty when nothing usable is stored.
export function readLastSeen(userId) {
  let value = null;
  try {
    const text = localStorage.getItem(lastSeenStorageKey(userId));
    value = text === null ? null : JSON.parse(text);
  } catch (error) {
    console.warn("Last-seen times unavailable", error);
  }
  return isPlainObject(value) ? value : {};
}

// The time stored for `key` in a map from readLastSeen, or null when there is none.
export function lastSeenTimeIn(lastSeen, key) {
  const time = Object.hasOwn(lastSeen, key) ? lastSeen[key] : null;
  return typeof time === "number" && Number.isFinite(time) ? time : null;
}

// Moves the conversation's time forward to `time`; never back (another window of the same
// user may have seen more). True when the time moved.
export function markSeenUpTo(userId, key, time) {
  if (typeof time !== "number" || !Number.isFinite(time)) return false;
  const lastSeen = readLastSeen(userId);
  const known = lastSeenTimeIn(lastSeen, key);
  if (known !== null && known >= time) return false;
  lastSeen[key] = time;
  try {
    localStorage.setItem(lastSeenStorageKey(userId), JSON.stringify(lastSeen));
  } catch (error) {
    console.warn("Last-seen times not stored", error);
  }
  return true;
}
