#pragma once
// The hosted service's limits on one token: an hourly budget of requests in which a 304 to a
// conditional read is free, points per minute (a read 1, a change 5, a 304 too), requests
// being served at once, and writes per minute and per hour. Every client of a community holds
// the same token, so these are the community's budgets. The caller gives the time, so the
// rules are checked without waiting. Thread-safe.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "limit_settings.h"
#include "sliding_window.h"

namespace plotnix::store {

// A moment on both clocks: the steady one for the windows (it never jumps), the wall one for
// the reset time that answers tell in epoch seconds.
struct Instant {
  std::chrono::steady_clock::time_point steady;
  std::chrono::system_clock::time_point wall;
  static Instant now();
};

// In the order they are checked; a request over several is refused by the first.
enum class LimitKind { Hour, Concurrent, Points, WritesMinute, WritesHour };
inline constexpr std::size_t kLimitKinds = 5;

struct RequestCost {
  std::uint64_t points = 1;
  bool write = false;  // a content-creating request
};

struct HourBudget {
  std::uint64_t limit = 0;
  std::uint64_t used = 0;
  std::uint64_t remaining = 0;
  std::int64_t reset = 0;  // epoch seconds when the window ends
};

struct WindowUse {
  std::uint64_t limit = 0;
  std::uint64_t used = 0;
};

// Everything the limiter knows, for tests and benchmarks.
struct LimitReport {
  LimitSettings settings;
  HourBudget hour;
  WindowUse points, writes_minute, writes_hour;
  std::uint64_t peak_concurrent = 0;
  std::uint64_t preflights = 0;
  std::array<std::uint64_t, kLimitKinds> refusals{};  // by LimitKind
};

class RateLimiter {
 public:
  // Held while an admitted request is served: its place among those served at once, and its
  // hourly count until the answer is settled.
  class Ticket {
   public:
    ~Ticket();
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

   private:
    friend class RateLimiter;
    explicit Ticket(RateLimiter& limiter) : limiter_(limiter) {}
    RateLimiter& limiter_;
    bool settled_ = false;
  };

  struct Admission {
    std::shared_ptr<Ticket> ticket;  // null when refused
    std::optional<LimitKind> refused;
    std::chrono::seconds retry_after{0};  // set for every refusal but the hourly one
  };

  explicit RateLimiter(LimitSettings settings);
  RateLimiter(const RateLimiter&) = delete;
  RateLimiter& operator=(const RateLimiter&) = delete;

  bool enabled() const { return settings_.enabled; }

  // Admits a request, spending its points and write, or refuses it and spends nothing. When
  // the limits are off, every request is admitted and counted.
  Admission admit(RequestCost cost, const Instant& now);
  // Counts the answer of an admitted request: every status but 304 against the hourly budget.
  void settle(Ticket& ticket, int status, const Instant& now);

  HourBudget hour_budget(const Instant& now);
  void note_preflight();
  LimitReport report(const Instant& now);
  // Clears the refusal counters, the peak and the preflight count; never a budget.
  void reset_counters();

 private:
  void release(Ticket& ticket);
  void expire_hour(const Instant& now);  // the callers lock
  HourBudget hour_budget_locked(const Instant& now) const;
  std::optional<LimitKind> first_over(RequestCost cost, const Instant& now);
  std::chrono::seconds secondary_wait(RequestCost cost, const Instant& now);

  const LimitSettings settings_;
  std::mutex mutex_;
  // The hourly window starts with its first counted answer and ends `hour` later.
  std::optional<std::chrono::steady_clock::time_point> hour_end_;
  std::int64_t hour_reset_epoch_ = 0;
  std::uint64_t hour_used_ = 0;
  std::uint64_t hour_pending_ = 0;  // admitted, answer not yet settled
  SlidingWindow points_;
  SlidingWindow writes_minute_;
  SlidingWindow writes_hour_;
  std::uint64_t serving_ = 0;
  std::uint64_t peak_ = 0;
  std::uint64_t preflights_ = 0;
  std::array<std::uint64_t, kLimitKinds> refusals_{};
};

}  // namespace plotnix::store
