// The public keys this browser trusts for each person, per signed-in user, in local storage
// under "plotnix.keyPins.<userId>": the first keys seen for a person are pinned, and a later
// change of the keys in the account document is only taken once the user accepts it. Until
// then the person's messages under the new keys are marked, and direct messages are encrypted
// to the pinned key, never silently to a new one. Keys accepted before are kept (`former`),
// so the messages a person signed with them still verify.
//
// The signed-in user's own keys are the session's, which it unwrapped with the password: they
// are pinned and accepted as they come.
import { getUserById } from "../accounts/account-document.js";
import { publishedKeys } from "../accounts/identity-keys.js";
import { currentUserId, onSessionEnd } from "../accounts/session.js";
import { sessionIdentityNow } from "../accounts/session-keys.js";
import { base64ToBytes } from "../store/contents-format.js";
import { isStoredPublicKey } from "../store/message-crypto.js";
import { isPlainObject } from "../store/stored-values.js";

const PINS_STORAGE_PREFIX = "plotnix.keyPins.";
const FINGERPRINT_BYTES = 10;
let pinsUserId = null;
let pins = new Map();        // person -> { sign, agree, made, madeMs, former: [sign...] }
let pinsVersion = 0;         // bumped by every change of a pin
const keysMemo = new Map();  // person -> { record, identity, version, userId, keys }

function storedPin(value) {
  if (!isPlainObject(value) || !isStoredPublicKey(value.sign) || !isStoredPublicKey(value.agree)) return null;
  const madeMs = typeof value.made === "string" ? Date.parse(value.made) : NaN;
  if (Number.isNaN(madeMs)) return null;
  const former = Array.isArray(value.former) ? value.former.filter(isStoredPublicKey) : [];
  return { sign: value.sign, agree: value.agree, made: value.made, madeMs: madeMs, former: former };
}

// The pins of the signed-in user, read once per session; unreadable entries are dropped.
function sessionPins() {
  const userId = currentUserId();
  if (pinsUserId === userId) return pins;
  pinsUserId = userId;
  pins = new Map();
  let saved = null;
  try {
    saved = JSON.parse(localStorage.getItem(PINS_STORAGE_PREFIX + userId));
  } catch (error) {
    saved = null;
  }
  if (isPlainObject(saved)) {
    for (const person of Object.keys(saved)) {
      const pin = storedPin(saved[person]);
      if (pin) pins.set(person, pin);
    }
  }
  return pins;
}

function savePins() {
  pinsVersion += 1;
  const saved = {};
  for (const [person, pin] of pins) saved[person] = { sign: pin.sign, agree: pin.agree, made: pin.made, former: pin.former };
  try {
    localStorage.setItem(PINS_STORAGE_PREFIX + pinsUserId, JSON.stringify(saved));
  } catch (error) {
    console.warn("Key pins not saved:", error);
  }
}

function pinOf(keys, former) {
  return { sign: keys.sign, agree: keys.agree, made: keys.made, madeMs: Date.parse(keys.made), former: former };
}

// Pins `keys` for the person, keeping the keys accepted before and the earliest time of making
// (an unsigned message dated after the first keys is forged, whatever keys came later).
function pinKeys(person, keys) {
  const old = sessionPins().get(person);
  const pin = pinOf(keys, old ? [...old.former.filter((sign) => sign !== keys.sign), old.sign] : []);
  if (old && old.madeMs < pin.madeMs) {
    pin.made = old.made;
    pin.madeMs = old.madeMs;
  }
  pins.set(person, pin);
  savePins();
  return pin;
}

function sameKeys(a, b) {
  return Boolean(a) && Boolean(b) && a.sign === b.sign && a.agree === b.agree;
}

// What the page knows of a person's keys, the first seen being pinned now:
//   pinned     the pinned keys, or null while none were ever seen
//   published  the usable keys of their record, or null
//   changed    true when the record no longer shows the pinned keys (changed, damaged, removed)
//   accepted   the signing keys the user trusts for them (pinned and former)
//   madeMs     when their first known keys were made, or null without any
//   token      changes whenever any of this does
// Worked out again only when the person's record, the pins or the session's keys changed.
export function keysOf(person) {
  if (!currentUserId() || typeof person !== "string") return noKeys();
  const record = getUserById(person);
  const identity = sessionIdentityNow();
  const memo = keysMemo.get(person);
  if (memo && memo.record === record && memo.identity === identity && memo.version === pinsVersion && memo.userId === currentUserId()) return memo.keys;
  const keys = workOutKeys(person, record);
  keysMemo.set(person, { record: record, identity: identity, version: pinsVersion, userId: currentUserId(), keys: keys });
  return keys;
}

function workOutKeys(person, record) {
  const published = publishedKeys(record);
  // The user's own keys are pinned only from the session (never from the record, which anyone
  // may have replaced); a session without keys trusts none of its own.
  const isOwn = person === currentUserId();
  const own = isOwn ? sessionKeysOf() : null;
  let pinned = sessionPins().get(person) || null;
  if (own && !sameKeys(pinned, own)) pinned = pinKeys(person, own);
  else if (!isOwn && published && !pinned) pinned = pinKeys(person, published);
  if (isOwn && !own) pinned = null;
  if (!pinned) return { ...noKeys(), published: published };
  const accepted = [pinned.sign, ...pinned.former];
  return {
    pinned: pinned,
    published: published,
    changed: !sameKeys(pinned, published),
    accepted: accepted,
    madeMs: pinned.madeMs,
    token: [accepted.join(","), published ? published.sign + published.agree : ""].join("|"),
  };
}

function noKeys() {
  return { pinned: null, published: null, changed: false, accepted: [], madeMs: null, token: "" };
}

// The signed-in user's own keys as the session unwrapped or made them; null without.
function sessionKeysOf() {
  const identity = sessionIdentityNow();
  return identity && identity.userId === currentUserId() ? { sign: identity.sign, agree: identity.agree, made: identity.made } : null;
}

// Takes the person's keys as the record shows them now; false when there are none to take.
export function acceptKeyChange(person) {
  const published = publishedKeys(getUserById(person));
  if (!published) return false;
  pinKeys(person, published);
  return true;
}

export function keyPinsVersion() {
  return pinsVersion;
}

// A short fingerprint of a pair of public keys to compare by another channel: the first bytes
// of SHA-256 over both, in upper-case hexadecimal groups of four ("3F2A 9C1B 0E77 D4A8 51C0").
const fingerprints = new Map();

export function keyFingerprint(keys) {
  const name = keys.sign + keys.agree;
  if (!fingerprints.has(name)) {
    const bytes = new Uint8Array([...base64ToBytes(keys.sign), ...base64ToBytes(keys.agree)]);
    fingerprints.set(name, crypto.subtle.digest("SHA-256", bytes).then((digest) => {
      const hex = Array.from(new Uint8Array(digest).subarray(0, FINGERPRINT_BYTES), (b) => b.toString(16).padStart(2, "0")).join("");
      return hex.toUpperCase().match(/.{4}/g).join(" ");
    }));
  }
  return fingerprints.get(name);
}

onSessionEnd(() => {
  pinsUserId = null;
  pins = new Map();
  keysMemo.clear();
});
