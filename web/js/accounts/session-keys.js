// The signed-in user's identity keys for this session (identity-keys.js), and how a sign-in gets
// them from the password it has just checked: unwrapped from the record with the master secret
// of that check, or, for an account without usable keys, made anew and stored by the sign-in's
// own save (with the split digest in place of an older form, from one new PBKDF2 run). Chat
// waits for them (awaitSessionIdentity) before it signs, encrypts or decrypts anything.
import { getUserById } from "./account-document.js";
import { makeIdentityKeys, unwrapIdentityKeys } from "./identity-keys.js";
import { checkPassword, newPasswordSecrets } from "./password-digest.js";
import { onSessionEnd } from "./session.js";
import { ownMember } from "../store/stored-values.js";

// The keys of the session being started or held: { promise, resolve, identity, settled }.
let sessionKeys = settledSessionKeys();

function settledSessionKeys() {
  return { promise: Promise.resolve(null), resolve: () => {}, identity: null, settled: true };
}

// A new session's keys, not known yet. Whoever waited for the previous session's waits for these.
function expectSessionKeys() {
  const previous = sessionKeys;
  let resolve;
  const promise = new Promise((done) => { resolve = done; });
  sessionKeys = { promise: promise, resolve: resolve, identity: null, settled: false };
  previous.resolve(promise);
  return sessionKeys;
}

function settleSessionKeys(state, identity) {
  if (state.settled) return;
  state.settled = true;
  state.identity = identity;
  state.resolve(identity);
}

// Resolves the session's identity ({ userId, signKey, agreeKey, sign, agree, made }), or null
// when the session has no usable keys (none signed in, or they could not be made or stored).
export function awaitSessionIdentity() {
  return sessionKeys.promise;
}

// The identity once known; null before.
export function sessionIdentityNow() {
  return sessionKeys.identity;
}

// False while the session's keys are still being unwrapped, made or stored.
export function sessionKeysSettled() {
  return sessionKeys.settled;
}

onSessionEnd(() => {
  const ended = sessionKeys;
  sessionKeys = settledSessionKeys();
  ended.resolve(null);
});

// What a record holds that the sign-in's change depends on.
function keysBasis(user) {
  return { password: user.password, keys: JSON.stringify(ownMember(user, "keys") ?? null) };
}

// Decides, before the sign-in's save, what the sign-in does about the keys of `user`, whose
// password `password` has just been checked (`check`, from checkPassword). The plan's `change`
// holds what the save stores (`password`, `keys`), or null when nothing is to be stored.
export async function prepareSignInKeys(user, password, check) {
  const plan = { state: expectSessionKeys(), userId: user.id, identity: null, change: null, basis: keysBasis(user), applied: false };
  try {
    let master = check.master;
    if (master) {
      plan.identity = await unwrapIdentityKeys(master, user);
      if (plan.identity) {
        settleSessionKeys(plan.state, plan.identity);
        return plan;
      }
    } else {
      const secrets = await newPasswordSecrets(password);
      master = secrets.master;
      plan.change = { password: secrets.digest };
    }
    const made = await makeIdentityKeys(master, user.id);
    plan.identity = made.identity;
    plan.change = { ...plan.change, keys: made.member };
  } catch (error) {
    console.error("Identity keys not available:", error);
    plan.identity = null;
  }
  return plan;
}

// Inside the sign-in's change, on the latest stored record: stores the plan's change unless
// another page changed the digest or the keys since the plan was made.
export function applySignInKeys(stored, plan) {
  plan.applied = false;
  if (!plan.change) return;
  const basis = keysBasis(stored);
  if (basis.password !== plan.basis.password || basis.keys !== plan.basis.keys) return;
  if (plan.change.password) stored.password = plan.change.password;
  if (plan.change.keys) stored.keys = plan.change.keys;
  plan.applied = true;
}

// After the sign-in's save (`saved`: whether it stored its change): the session's keys are the
// plan's when they are stored. When another page stored other keys first, they are unwrapped
// from the latest record (one more PBKDF2 run, for that rare case). Without a stored save the
// session has no keys: keys that no one else can see would make its messages look forged.
export async function settleSignInKeys(plan, saved, password) {
  if (plan.state.settled) return;
  let identity = null;
  try {
    if (saved && plan.change && plan.change.keys) {
      if (plan.applied) {
        identity = plan.identity;
      } else {
        const user = getUserById(plan.userId);
        const check = user ? await checkPassword(password, user.password) : { master: null };
        identity = check.master ? await unwrapIdentityKeys(check.master, user) : null;
      }
    }
  } catch (error) {
    console.error("Identity keys not available:", error);
  }
  settleSessionKeys(plan.state, identity);
}
