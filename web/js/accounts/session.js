// The signed-in user of this page, and the start and end of a session. The parts that live
// with a session (timers, checks, selections, the drawn screen) follow it through listeners.

export let currentId = null;
const sessionBeginListeners = [];
const sessionEndListeners = [];

export function currentUserId() {
  return currentId;
}

export function onSessionBegin(listener) {
  sessionBeginListeners.push(listener);
}

export function onSessionEnd(listener) {
  sessionEndListeners.push(listener);
}

export function beginSession(userId) {
  currentId = userId;
  for (const listener of sessionBeginListeners) listener(userId);
}

export function closeSession() {
  currentId = null;
  for (const listener of sessionEndListeners) listener();
}
