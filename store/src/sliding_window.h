#pragma once
// A budget over a sliding window: what was spent in the last `length` counts against `limit`.
// Spending is kept in slices of 1/64 of the window, so memory stays bounded however large the
// budget; a slice leaves the window only once its last possible moment has, so the budget is
// never laxer than an exact sliding window (at most one slice stricter). Not thread-safe: its
// owner locks.
#include <chrono>
#include <cstdint>
#include <deque>

namespace plotnix::store {

class SlidingWindow {
 public:
  using Time = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;

  SlidingWindow(Duration length, std::uint64_t limit);

  std::uint64_t limit() const { return limit_; }
  // What was spent within the window that ends at `now`.
  std::uint64_t used(Time now);
  // Zero when `cost` more fits at `now`; else how long until it does (a cost above the limit
  // never fits: then one window).
  Duration wait_for(Time now, std::uint64_t cost);
  void spend(Time now, std::uint64_t cost);

 private:
  struct Slice {
    Time start;
    std::uint64_t spent;
  };
  Time end_of(const Slice& slice) const { return slice.start + slice_length_ + length_; }
  void expire(Time now);

  Duration length_;
  Duration slice_length_;
  std::uint64_t limit_;
  std::deque<Slice> slices_;
  std::uint64_t spent_ = 0;
};

}  // namespace plotnix::store
