#pragma once
// The hosted limits as the API applies them: API requests that carry the token are admitted
// or refused before routing, every answer to them is counted and tells the hourly budget in
// x-ratelimit-* headers, and preflights (which carry no token) are counted apart. The test
// hooks, raw files and the mail route are never limited.
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "rate_limiter.h"

namespace plotnix::store {

class ApiLimits {
 public:
  ApiLimits(LimitSettings settings, std::string token);

  // Before routing: true when the request was refused (the 403 written). Admits an API
  // request with the token, or counts a preflight of the API.
  bool refuse(const httplib::Request& req, httplib::Response& res, std::string_view documentation_url);
  // After the answer is made: counts it, and adds the budget's headers that the answer does
  // not carry yet (an injected failure may carry its own).
  void finish(httplib::Response& res);
  // True when the limits refused the request this answer is for.
  static bool refused(const httplib::Response& res);

  // The state for GET /__test/limits.
  nlohmann::json report();
  void reset_counters() { limiter_.reset_counters(); }

 private:
  void add_budget_headers(httplib::Response& res, const Instant& now);

  RateLimiter limiter_;
  const std::string token_;
};

}  // namespace plotnix::store
