#pragma once
// The budgets and window lengths of the emulated hosted limits, as the command line sets them.
#include <chrono>
#include <cstdint>

namespace plotnix::store {

struct LimitSettings {
  bool enabled = false;  // refuses and tells the budget; when off, the limiter only counts
  std::chrono::seconds hour{3600};
  std::chrono::seconds minute{60};
  std::uint64_t requests_per_hour = 5000;
  std::uint64_t points_per_minute = 900;
  std::uint64_t concurrent = 100;
  std::uint64_t writes_per_minute = 80;
  std::uint64_t writes_per_hour = 500;
};

}  // namespace plotnix::store
