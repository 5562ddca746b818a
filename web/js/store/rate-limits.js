// The community's budget with the hosted service. Every client of a community holds the same
// token, and the service limits the token: an hourly budget of requests (a 304 is free), points
// a minute, and writes. Every answer reports the hourly budget; a refusal by a limit says how
// long to wait. This module keeps what the answers reported and the pause a refusal asked for:
// while it lasts, the page sends nothing (readers skip their turn, actions wait and try again).
import { isRateLimitRefusal, limitWaitMs } from "./contents-format.js";

// The hourly budget as last reported: { limit, remaining, reset (epoch ms) }, or null.
let hourly = null;
let pausedUntil = 0;
const pauseListeners = [];

// Takes the rate headers of an answer (rateOfAnswer). Answers may arrive out of order: within
// one window the lowest `remaining` holds; a later reset starts a new window.
export function noteRate(rate) {
  if (!rate || rate.limit === null || rate.remaining === null || rate.reset === null) return;
  if (hourly && hourly.reset === rate.reset && hourly.remaining <= rate.remaining) return;
  if (hourly && rate.reset < hourly.reset) return;
  hourly = { limit: rate.limit, remaining: rate.remaining, reset: rate.reset };
}

export function noteRates(rates) {
  if (Array.isArray(rates)) for (const rate of rates) noteRate(rate);
}

// The hourly budget while its window lasts; null when unknown or when the window has ended
// (a new window starts full).
export function hourlyBudget(now = Date.now()) {
  return hourly && hourly.reset > now ? hourly : null;
}

export function onLimitPause(listener) {
  pauseListeners.push(listener);
}

// The end of the pause a limit refusal asked for, in epoch ms; 0 when none is under way.
export function limitPauseEnd(now = Date.now()) {
  return pausedUntil > now ? pausedUntil : 0;
}

function clockTime(ms) {
  return new Date(ms).toLocaleTimeString("pl-PL", { hour: "2-digit", minute: "2-digit", second: "2-digit" });
}

// What the page says while it waits for the service's limit.
export function limitPauseText(until) {
  return "Przekroczono limit zapytań do repozytorium – kolejna próba o " + clockTime(until) + ".";
}

// Starts (or lengthens) the pause a refusal asks for and tells the listeners.
function pauseForLimit(rate) {
  const now = Date.now();
  pausedUntil = Math.max(pausedUntil, now + limitWaitMs(rate, now));
  for (const listener of pauseListeners) listener(pausedUntil);
}

// The error of a refusal by a limit: marked `rateLimited`, with `retryAt` the pause's end.
function limitRefusalError() {
  const error = new Error(limitPauseText(pausedUntil));
  error.rateLimited = true;
  error.retryAt = pausedUntil;
  return error;
}

// For a refused request: notes the limit and returns its error when the refusal is the
// service's limit, else null (a wrong token or a missing right stays the caller's error).
export function limitRefusal(status, rate, message) {
  noteRate(rate);
  if (!isRateLimitRefusal(status, rate, message)) return null;
  pauseForLimit(rate);
  return limitRefusalError();
}

export function isLimitRefusal(error) {
  return Boolean(error) && error.rateLimited === true;
}

// Resolves once no pause is under way (a pause that grows meanwhile is waited out too).
export async function untilLimitPauseEnds() {
  for (let end = limitPauseEnd(); end !== 0; end = limitPauseEnd()) {
    await new Promise((resolve) => setTimeout(resolve, end - Date.now()));
  }
}
