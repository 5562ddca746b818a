/*
 * Checks RateLimiter, which admits a request against its cost and the configured limits, hands out
 * a ticket, and later settles that ticket with the answer's status. Each moment is an Instant on
 * both a steady and a system clock, so the tests control time and can read reset times as epoch
 * seconds. An admission yields either a ticket or the refused LimitKind with a retry_after wait;
 * hour_budget and report show what has been used.
 */
#include <gtest/gtest.h>

#include <vector>

#include "rate_limiter.h"

using namespace plotnix::store;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t kStartEpoch = 1'800'000'000;
// A read costs one point; a write costs five points and is flagged as a write, so it also counts
// against the write limits.
constexpr RequestCost kRead{1, false};
constexpr RequestCost kWrite{5, true};

// A moment `offset` after a fixed start, on both clocks.
Instant at(std::chrono::milliseconds offset) {
  // Both clocks move by the same offset, so one offset names a single moment, and system-clock
  // results come out as kStartEpoch plus whole seconds.
  return {std::chrono::steady_clock::time_point(1000h) + offset,
          std::chrono::system_clock::time_point(std::chrono::seconds(kStartEpoch)) + offset};
}

// Starts from default settings with enabled set, so each test changes only the limits it examines.
LimitSettings settings(void (*adjust)(LimitSettings&)) {
  LimitSettings s;
  s.enabled = true;
  adjust(s);
  return s;
}

// Admits a request and settles it at once with `status`; the refusal, if any.
std::optional<LimitKind> request(RateLimiter& limiter, Instant now, RequestCost cost = kRead, int status = 200) {
  auto admission = limiter.admit(cost, now);
  // Only an admitted request has a ticket to settle; a refused one just returns its LimitKind.
  if (admission.ticket) limiter.settle(*admission.ticket, status, now);
  return admission.refused;
}

}  // namespace

TEST(RateLimiter, HourlyBudgetCountsEveryAnswerButA304AndRenewsAfterItsWindow) {
  RateLimiter limiter(settings([](LimitSettings& s) {
    s.requests_per_hour = 3;
    s.hour = 10s;
  }));
  EXPECT_EQ(limiter.hour_budget(at(0ms)).reset, kStartEpoch + 10) << "no window yet: one would end an hour from now";
  EXPECT_FALSE(request(limiter, at(500ms), kWrite, 201));  // the window starts here
  EXPECT_FALSE(request(limiter, at(1s), kRead, 404));
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(request(limiter, at(2s), kRead, 304)) << "a 304 is free";
  auto budget = limiter.hour_budget(at(2s));
  EXPECT_EQ(budget.used, 2u);
  EXPECT_EQ(budget.remaining, 1u);
  // The window runs from 0.5 s to 10.5 s, and its end rounded up to whole seconds gives
  // kStartEpoch plus 11.
  EXPECT_EQ(budget.reset, kStartEpoch + 11) << "the window's end, rounded up";

  // Two reads at once with one request left: the second may not count on the first being a 304.
  auto first = limiter.admit(kRead, at(3s));
  ASSERT_TRUE(first.ticket);
  // The first admission holds the budget's last request before it is settled, so the second is
  // refused even though the first might end as a free 304.
  EXPECT_EQ(limiter.admit(kRead, at(3s)).refused, LimitKind::Hour);
  limiter.settle(*first.ticket, 200, at(3s));

  const auto refused = limiter.admit(kRead, at(9s));
  EXPECT_EQ(refused.refused, LimitKind::Hour);
  EXPECT_EQ(refused.retry_after, 0s) << "the hourly refusal tells its reset instead";
  EXPECT_EQ(limiter.hour_budget(at(9s)).remaining, 0u);

  // The window that began at 0.5 s has ended at 10.5 s; a new one starts there, and its end at
  // 20.5 s rounds up to 21.
  EXPECT_FALSE(request(limiter, at(10500ms))) << "accepted again once the window has ended";
  budget = limiter.hour_budget(at(10500ms));
  EXPECT_EQ(budget.used, 1u);
  EXPECT_EQ(budget.reset, kStartEpoch + 21);
}

TEST(RateLimiter, PointsSlideOverTheMinuteAndAWriteCostsFive) {
  RateLimiter limiter(settings([](LimitSettings& s) {
    s.points_per_minute = 10;
    s.minute = 60s;
  }));
  EXPECT_FALSE(request(limiter, at(0s), kWrite, 201));
  EXPECT_FALSE(request(limiter, at(50s), kWrite, 200));
  const auto full = limiter.admit(kRead, at(55s));
  EXPECT_EQ(full.refused, LimitKind::Points);
  // The two writes filled all ten points; the 6 s wait points to 61 s, where the next request is
  // accepted.
  EXPECT_EQ(full.retry_after, 6s) << "until the first write's points leave the minute (rounded up)";
  // A fixed minute would have renewed at 60 s; the sliding one still holds the second write.
  EXPECT_FALSE(request(limiter, at(61s), kRead, 304)) << "a 304 costs its point";
  // At 61 s only the second write's five points remain, the 304 adds one and these four reads make
  // ten, so the next read is refused.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(request(limiter, at(62s)));
  EXPECT_EQ(limiter.admit(kRead, at(62s)).refused, LimitKind::Points);
  EXPECT_EQ(limiter.report(at(62s)).points.used, 10u) << "a refusal spends nothing";
  // At 111 s the write from 50 s has left the minute, leaving only the six points of reads from 61
  // s and 62 s.
  EXPECT_FALSE(request(limiter, at(111s)));
}

TEST(RateLimiter, WritesPerMinuteAndPerHourLeaveReadsAlone) {
  RateLimiter limiter(settings([](LimitSettings& s) {
    s.writes_per_minute = 2;
    s.writes_per_hour = 3;
    s.minute = 60s;
    s.hour = 600s;
  }));
  EXPECT_FALSE(request(limiter, at(0s), kWrite, 201));
  // Both writes were admitted and settled, so the minute's two writes are used up.
  EXPECT_FALSE(request(limiter, at(1s), kWrite, 409)) << "a write the repository refuses counts too";
  const auto minute = limiter.admit(kWrite, at(2s));
  EXPECT_EQ(minute.refused, LimitKind::WritesMinute);
  // 59 s from 2 s points to 61 s, where the next write is accepted.
  EXPECT_EQ(minute.retry_after, 59s);
  EXPECT_FALSE(request(limiter, at(2s))) << "reads go on";
  EXPECT_FALSE(request(limiter, at(61s), kWrite));
  const auto hour = limiter.admit(kWrite, at(200s));
  EXPECT_EQ(hour.refused, LimitKind::WritesHour);
  // Writes at 0 s, 1 s and 61 s fill the hourly three; 410 s from 200 s points to 610 s, and the
  // write at 611 s is accepted.
  EXPECT_EQ(hour.retry_after, 410s);
  EXPECT_FALSE(request(limiter, at(611s), kWrite));

  const auto report = limiter.report(at(611s));
  // At 611 s the minute holds only the write just made, and the 600-second hour holds that one and
  // the one from 61 s.
  EXPECT_EQ(report.writes_minute.used, 1u);
  EXPECT_EQ(report.writes_hour.used, 2u);
  EXPECT_EQ(report.refusals[static_cast<std::size_t>(LimitKind::WritesMinute)], 1u);
  EXPECT_EQ(report.refusals[static_cast<std::size_t>(LimitKind::WritesHour)], 1u);
}

TEST(RateLimiter, ARequestOverSeveralLimitsWaitsForAllOfThem) {
  RateLimiter limiter(settings([](LimitSettings& s) {
    s.points_per_minute = 10;
    s.writes_per_minute = 1;
    s.minute = 60s;
  }));
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(request(limiter, at(0s)));
  // Five reads at 0 s use five points, and the write at 30 s uses the other five and the minute's
  // single write.
  EXPECT_FALSE(request(limiter, at(30s), kWrite));
  const auto refused = limiter.admit(kWrite, at(40s));
  EXPECT_EQ(refused.refused, LimitKind::Points) << "the first limit checked names the refusal";
  EXPECT_EQ(refused.retry_after, 51s) << "points are free after 21 s, the minute's write after 51 s";
}

TEST(RateLimiter, RequestsServedAtOnceHoldTheirPlaceUntilTheirTicketGoes) {
  RateLimiter limiter(settings([](LimitSettings& s) { s.concurrent = 2; }));
  std::vector<std::shared_ptr<RateLimiter::Ticket>> serving;
  // The tickets are kept in the vector, and while a ticket is held its request still takes a
  // place, settled or not.
  for (int i = 0; i < 2; ++i) serving.push_back(limiter.admit(kRead, at(0s)).ticket);
  limiter.settle(*serving[0], 200, at(0s));  // answered, not yet written
  const auto refused = limiter.admit(kRead, at(0s));
  EXPECT_EQ(refused.refused, LimitKind::Concurrent);
  EXPECT_EQ(refused.retry_after, 1s);
  serving.pop_back();  // never settled: counts as nothing
  EXPECT_FALSE(request(limiter, at(0s)));
  // The hour counts at settle: the settled first ticket and this last request count, while the
  // dropped unsettled one does not.
  EXPECT_EQ(limiter.hour_budget(at(0s)).used, 2u);

  auto report = limiter.report(at(0s));
  EXPECT_EQ(report.peak_concurrent, 2u);
  EXPECT_EQ(report.refusals[static_cast<std::size_t>(LimitKind::Concurrent)], 1u);
  // A preflight is counted here so the reset can be seen clearing it.
  limiter.note_preflight();
  limiter.reset_counters();
  report = limiter.report(at(0s));
  EXPECT_EQ(report.peak_concurrent, 1u) << "the peak restarts from those still served";
  EXPECT_EQ(report.refusals[static_cast<std::size_t>(LimitKind::Concurrent)], 0u);
  EXPECT_EQ(report.preflights, 0u);
  EXPECT_EQ(report.hour.used, 2u) << "a reset of the counters leaves the budgets";
  // Points are spent at admission, so all three admitted requests count, including the one whose
  // ticket was dropped unsettled.
  EXPECT_EQ(report.points.used, 3u);
}

TEST(RateLimiter, WhenOffItRefusesNothingAndStillCounts) {
  LimitSettings off;
  off.requests_per_hour = 1;
  off.points_per_minute = 5;
  // enabled keeps its default, which this test shows to be off.
  RateLimiter limiter(off);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(request(limiter, at(0s), kWrite, 201));
  const auto report = limiter.report(at(0s));
  EXPECT_FALSE(report.settings.enabled);
  EXPECT_EQ(report.hour.used, 3u);
  // Three requests against a budget of one: used goes past the limit, while remaining stops at
  // zero.
  EXPECT_EQ(report.hour.remaining, 0u);
  EXPECT_EQ(report.points.used, 15u);
  EXPECT_EQ(report.writes_minute.used, 3u);
}
