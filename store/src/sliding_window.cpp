/*
 * Tracks spending in time slices kept oldest first, with a running total spent_ that expire,
 * wait_for and spend each bring up to date before using it.
 */
#include "sliding_window.h"

#include <algorithm>

namespace plotnix::store {

SlidingWindow::SlidingWindow(Duration length, std::uint64_t limit)
    : length_(length), slice_length_(std::max(length / 64, Duration(1))), limit_(limit) {}

void SlidingWindow::expire(Time now) {
  while (!slices_.empty() && end_of(slices_.front()) <= now) {
    spent_ -= slices_.front().spent;
    slices_.pop_front();
  }
}

std::uint64_t SlidingWindow::used(Time now) {
  expire(now);
  return spent_;
}

SlidingWindow::Duration SlidingWindow::wait_for(Time now, std::uint64_t cost) {
  expire(now);
  if (spent_ + cost <= limit_) return Duration::zero();
  if (cost > limit_) return length_;
  std::uint64_t left = spent_;
  // Drops slices oldest first until cost fits, and answers the time until that slice leaves: with
  // limit 10, slices spending 5 then 3, and cost 4, 8+4 is over but 3+4 fits, so the wait lasts
  // until the first slice ends.
  for (const auto& slice : slices_) {
    left -= slice.spent;
    if (left + cost <= limit_) return end_of(slice) - now;
  }
  return length_;  // not reached: with every slice gone, cost fits
}

void SlidingWindow::spend(Time now, std::uint64_t cost) {
  expire(now);
  if (!slices_.empty() && now < slices_.back().start + slice_length_)
    slices_.back().spent += cost;
  else
    slices_.push_back({now, cost});
  spent_ += cost;
}

}  // namespace plotnix::store
