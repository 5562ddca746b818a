// What the hosted limits add to one API request, measured in the store's own code: the
// admission before routing, the count and the budget headers after the answer, and the release
// when the answer is gone, for a 304 to a conditional read. Prints nanoseconds per request,
// with the limits on and off (off, the requests are still counted).
//
//   build/bench/store/plotnix_limiter_bench [REQUESTS]
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "api_limits.h"

namespace {

using plotnix::store::ApiLimits;
using plotnix::store::LimitSettings;

enum class Limits { On, Off, Absent };

double nanoseconds_per_request(Limits mode, long requests) {
  LimitSettings settings;
  settings.enabled = mode == Limits::On;
  // Budgets the loop cannot reach: every request pays for the counting only.
  settings.requests_per_hour = settings.points_per_minute = 1'000'000'000'000;
  ApiLimits limits(settings, "bench-token");
  httplib::Request req;
  req.method = "GET";
  req.path = "/repos/o/r/contents/Chating.json";
  req.headers.emplace("Authorization", "Bearer bench-token");
  const auto started = std::chrono::steady_clock::now();
  for (long i = 0; i < requests; ++i) {
    httplib::Response res;
    if (mode != Limits::Absent && limits.refuse(req, res, "http://127.0.0.1/help")) std::abort();
    res.status = 304;
    if (mode != Limits::Absent) limits.finish(res);
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - started;
  return elapsed.count() / static_cast<double>(requests);
}

}  // namespace

int main(int argc, char** argv) {
  const long requests = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  nanoseconds_per_request(Limits::On, requests / 10);  // warm-up
  const auto bare = nanoseconds_per_request(Limits::Absent, requests);
  const auto on = nanoseconds_per_request(Limits::On, requests);
  const auto off = nanoseconds_per_request(Limits::Off, requests);
  std::printf("hosted limits on one 304, %ld requests in one thread, beside an answer object alone:\n", requests);
  std::printf("  --hosted-limits   +%.0f ns per request (admission, count, 5 headers, release)\n", on - bare);
  std::printf("  limits off        +%.0f ns per request (counted only)\n", off - bare);
  return 0;
}
