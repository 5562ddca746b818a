"use strict";
// The signed-in user of this page, and the start and end of a session. The parts that live
// with a session (timers, checks, selections, the drawn screen) follow it through listeners.

let currentId = null;
const sessionBeginListeners = [];
const sessionEndListeners = [];

function currentUserId() {
  return currentId;
}

function onSessionBegin(listener) {
  sessionBeginListeners.push(listener);
}

function onSessionEnd(listener) {
  sessionEndListeners.push(listener);
}

function beginSession(userId) {
  currentId = userId;
  for (const listener of sessionBeginListeners) listener(userId);
}

function closeSession() {
  currentId = null;
  for (const listener of sessionEndListeners) listener();
}
