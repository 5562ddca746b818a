/*
 * Admits or refuses each request against the hosted limits, under one mutex. admit checks, in
 * order, the hourly request budget, requests in flight, points per minute, and writes per minute
 * and per hour; on success it spends points and writes in the sliding windows and hands out a
 * Ticket. settle charges the hourly budget once the status is known, with 304 free, and the
 * Ticket's destructor gives back its concurrency slot. With the limits off, admit still spends and
 * counts, so report shows usage.
 */
#include "rate_limiter.h"

#include <algorithm>

namespace plotnix::store {
namespace {

// Rounding up turns a wall time of 10.2 s plus a 60 s wait into 71.
std::int64_t epoch_seconds_after(std::chrono::system_clock::time_point wall, std::chrono::seconds wait) {
  // Rounded up, so a client that waits until then never comes back early.
  return std::chrono::ceil<std::chrono::seconds>((wall + wait).time_since_epoch()).count();
}

std::size_t index_of(LimitKind kind) { return static_cast<std::size_t>(kind); }

}  // namespace

Instant Instant::now() { return {std::chrono::steady_clock::now(), std::chrono::system_clock::now()}; }

RateLimiter::Ticket::~Ticket() { limiter_.release(*this); }

RateLimiter::RateLimiter(LimitSettings settings)
    : settings_(settings),
      points_(settings.minute, settings.points_per_minute),
      writes_minute_(settings.minute, settings.writes_per_minute),
      writes_hour_(settings.hour, settings.writes_per_hour) {}

// The hour is a fixed window, not a sliding one: it starts with the first charged answer and ends
// an hour later, when usage drops back to zero.
void RateLimiter::expire_hour(const Instant& now) {
  if (hour_end_ && now.steady >= *hour_end_) {
    hour_end_.reset();
    hour_used_ = 0;
  }
}

std::optional<LimitKind> RateLimiter::first_over(RequestCost cost, const Instant& now) {
  const auto over = [&](SlidingWindow& window, std::uint64_t spent) {
    return window.wait_for(now.steady, spent) > SlidingWindow::Duration::zero();
  };
  // Answers not yet settled may all count, so they hold their share of the hourly budget.
  if (hour_used_ + hour_pending_ >= settings_.requests_per_hour) return LimitKind::Hour;
  if (serving_ >= settings_.concurrent) return LimitKind::Concurrent;
  if (over(points_, cost.points)) return LimitKind::Points;
  if (cost.write && over(writes_minute_, 1)) return LimitKind::WritesMinute;
  if (cost.write && over(writes_hour_, 1)) return LimitKind::WritesHour;
  return std::nullopt;
}

std::chrono::seconds RateLimiter::secondary_wait(RequestCost cost, const Instant& now) {
  // Until every secondary limit the request is over lets it through; a request being served
  // ends at no known time, so a full house asks for a second.
  SlidingWindow::Duration wait = serving_ >= settings_.concurrent ? std::chrono::seconds(1)
                                                                  : SlidingWindow::Duration::zero();
  wait = std::max(wait, points_.wait_for(now.steady, cost.points));
  if (cost.write) {
    wait = std::max(wait, writes_minute_.wait_for(now.steady, 1));
    wait = std::max(wait, writes_hour_.wait_for(now.steady, 1));
  }
  // The wait is at least one second, even when the windows would already allow the request.
  return std::max(std::chrono::ceil<std::chrono::seconds>(wait), std::chrono::seconds(1));
}

RateLimiter::Admission RateLimiter::admit(RequestCost cost, const Instant& now) {
  std::lock_guard lock(mutex_);
  expire_hour(now);
  if (settings_.enabled) {
    if (const auto refused = first_over(cost, now)) {
      ++refusals_[index_of(*refused)];
      // Hourly refusals carry no wait; the client learns the reset time from hour_budget.
      const auto wait = *refused == LimitKind::Hour ? std::chrono::seconds(0) : secondary_wait(cost, now);
      return {nullptr, refused, wait};
    }
  }
  // The spending happens even when the limits are off, so the report still shows use.
  points_.spend(now.steady, cost.points);
  if (cost.write) {
    writes_minute_.spend(now.steady, 1);
    writes_hour_.spend(now.steady, 1);
  }
  peak_ = std::max(peak_, ++serving_);
  ++hour_pending_;
  // The Ticket keeps a reference to this limiter and releases through it when destroyed, so the
  // limiter must outlive every ticket it hands out.
  return {std::shared_ptr<Ticket>(new Ticket(*this)), std::nullopt, std::chrono::seconds(0)};
}

void RateLimiter::settle(Ticket& ticket, int status, const Instant& now) {
  std::lock_guard lock(mutex_);
  // A second settle on the same ticket does nothing, so the pending count drops only once.
  if (ticket.settled_) return;
  ticket.settled_ = true;
  --hour_pending_;
  if (status == 304) return;
  expire_hour(now);
  // The first charged answer opens the hour, and the reset time shown to clients is fixed then
  // from the wall clock.
  if (!hour_end_) {
    hour_end_ = now.steady + settings_.hour;
    hour_reset_epoch_ = epoch_seconds_after(now.wall, settings_.hour);
  }
  ++hour_used_;
}

void RateLimiter::release(Ticket& ticket) {
  std::lock_guard lock(mutex_);
  --serving_;
  // Runs from the Ticket's destructor, after any settle, so a settled ticket has already left the
  // pending count.
  if (!ticket.settled_) --hour_pending_;  // never answered: it counts as nothing
}

HourBudget RateLimiter::hour_budget_locked(const Instant& now) const {
  const auto limit = settings_.requests_per_hour;
  // min keeps the remaining count from going below zero when pending answers push the total past
  // the limit. With no hour open, the reset time shown is a full hour from now.
  const auto spoken_for = std::min(limit, hour_used_ + hour_pending_);
  return {limit, hour_used_, limit - spoken_for,
          hour_end_ ? hour_reset_epoch_ : epoch_seconds_after(now.wall, settings_.hour)};
}

HourBudget RateLimiter::hour_budget(const Instant& now) {
  std::lock_guard lock(mutex_);
  expire_hour(now);
  return hour_budget_locked(now);
}

void RateLimiter::note_preflight() {
  std::lock_guard lock(mutex_);
  ++preflights_;
}

LimitReport RateLimiter::report(const Instant& now) {
  std::lock_guard lock(mutex_);
  expire_hour(now);
  LimitReport report;
  report.settings = settings_;
  report.hour = hour_budget_locked(now);
  report.points = {points_.limit(), points_.used(now.steady)};
  report.writes_minute = {writes_minute_.limit(), writes_minute_.used(now.steady)};
  report.writes_hour = {writes_hour_.limit(), writes_hour_.used(now.steady)};
  report.peak_concurrent = peak_;
  report.preflights = preflights_;
  report.refusals = refusals_;
  return report;
}

void RateLimiter::reset_counters() {
  std::lock_guard lock(mutex_);
  refusals_.fill(0);
  preflights_ = 0;
  // The peak restarts from the requests in flight, not from zero, so it never reads below what is
  // being served. The hour budget and the windows are left as they are.
  peak_ = serving_;
}

}  // namespace plotnix::store
