// The community's budget with the hosted service. Every client of a community holds the same
// token, and the service limits the token: an hourly budget of requests (a 304 is free), points
// a minute, and writes. Every answer reports the hourly budget; a refusal by a limit says how
// long to wait. This module keeps what the answers reported and the pause a refusal asked for:
// while it lasts, the page sends nothing (readers skip their turn, actions wait and try again).
import { isRateLimitRefusal, limitWaitMs } from "./contents-format.js";

// The hourly budget as last reported: { limit, remaining, reset (epoch ms) }, or null.
let hourly = null;
// What the community had spent of the current window by each answer's arrival: { at, used },
// oldest first, over the last SPEND_SAMPLE_MS.
let spendSamples = [];
const SPEND_SAMPLE_MS = 60 * 1000;
const SPEND_RATE_MIN_SPAN_MS = 10 * 1000;
let pausedUntil = 0;
const pauseListeners = [];

function noteSpent(now) {
  spendSamples.push({ at: now, used: hourly.limit - hourly.remaining });
  while (spendSamples.length > 1 && now - spendSamples[0].at > SPEND_SAMPLE_MS) spendSamples.shift();
}

// Takes the rate headers of an answer (rateOfAnswer). Answers may arrive out of order: within
// one window the lowest `remaining` holds; a later reset starts a new window.
export function noteRate(rate, now = Date.now()) {
  if (!rate || rate.limit === null || rate.remaining === null || rate.reset === null) return;
  if (hourly && rate.reset < hourly.reset) return;
  if (!hourly || rate.reset > hourly.reset) spendSamples = [];
  if (!hourly || hourly.reset !== rate.reset || rate.remaining < hourly.remaining) {
    hourly = { limit: rate.limit, remaining: rate.remaining, reset: rate.reset };
  }
  // Every answer tells that the community had spent no more than this by now, a 304 included.
  noteSpent(now);
}

// What the whole community spent of the current window over the answers of the last minute:
// { used, spanMs }; null until they span long enough to tell.
export function hourlySpending(now = Date.now()) {
  if (!hourlyBudget(now) || spendSamples.length < 2) return null;
  const first = spendSamples[0];
  const last = spendSamples[spendSamples.length - 1];
  const spanMs = last.at - first.at;
  return spanMs >= SPEND_RATE_MIN_SPAN_MS ? { used: Math.max(0, last.used - first.used), spanMs } : null;
}

// The reset of the last window the answers reported (epoch ms), ended or not; 0 when none.
export function lastHourlyReset() {
  return hourly ? hourly.reset : 0;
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
