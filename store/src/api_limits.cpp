/*
 * Applies a RateLimiter to API requests in two steps around routing. refuse runs first and leaves
 * a LimitMark in the response's user data; finish runs after the answer is made and uses that mark
 * to settle the ticket and add the x-ratelimit-* headers. Only paths under /repos/ that carry the
 * token are admitted or refused, and OPTIONS requests there are only counted as preflights.
 * refused reads the same mark, so it can be true only after refuse stored one. report turns the
 * limiter's state into JSON.
 */
#include "api_limits.h"

#include "api_answers.h"
#include "auth.h"

namespace plotnix::store {
namespace {

// What the limits know of one request, kept with its answer. The ticket lives as long as the
// answer, so the request counts among those served at once until its answer is written.
struct LimitMark {
  // Settled in finish with the answer's status. It may be null, which finish checks for.
  std::shared_ptr<RateLimiter::Ticket> ticket;
  // The flag that refused() reports.
  bool refused = false;
};
constexpr const char* kMarkKey = "plotnix.limits";

constexpr const char* kHourMessage =
    "API rate limit exceeded for user ID 1. Wait until the time in x-ratelimit-reset (epoch "
    "seconds) before you try again.";
constexpr const char* kSecondaryMessage =
    "You have exceeded a secondary rate limit. Please wait a few minutes before you try again. "
    "retry-after tells the seconds until a request is accepted.";

// A prefix test, so "/repos" without the trailing slash is not an API path.
bool is_api_path(const std::string& path) { return path.rfind("/repos/", 0) == 0; }

// GET and HEAD cost 1 and every other method costs 5; the flag is set only for PUT.
RequestCost cost_of(const std::string& method) {
  if (method == "GET" || method == "HEAD") return {1, false};
  return {5, method == "PUT"};
}

// Keeps any value the answer already set, so an answer that carries its own budget headers keeps
// them.
void set_missing_header(httplib::Response& res, const char* name, const std::string& value) {
  if (!res.has_header(name)) res.set_header(name, value);
}

nlohmann::json window_json(const WindowUse& use) { return {{"limit", use.limit}, {"used", use.used}}; }

}  // namespace

ApiLimits::ApiLimits(LimitSettings settings, std::string token)
    : limiter_(settings), token_(std::move(token)) {}

bool ApiLimits::refuse(const httplib::Request& req, httplib::Response& res,
                       std::string_view documentation_url) {
  // Non-API paths get no mark, so finish and refused do nothing for them.
  if (!is_api_path(req.path)) return false;
  if (req.method == "OPTIONS") {
    limiter_.note_preflight();
    return false;
  }
  // Without the token a request is charged to no token's budget; it is refused as ever.
  if (!is_authorized(req.get_header_value("Authorization"), token_)) return false;
  // Any request that reaches this point is charged, whatever route it later takes.
  auto admission = limiter_.admit(cost_of(req.method), Instant::now());
  const bool refused = admission.refused.has_value();
  // The mark is stored even when the request is admitted, so that finish can settle its ticket.
  res.user_data.set(kMarkKey, LimitMark{std::move(admission.ticket), refused});
  if (!refused) return false;
  res.set_header("Vary", "Accept, Authorization");
  // Only the hourly refusal leaves out retry-after; every other kind carries the limiter's wait in
  // seconds.
  if (*admission.refused == LimitKind::Hour) {
    send_error(res, 403, kHourMessage, documentation_url);
  } else {
    send_error(res, 403, kSecondaryMessage, documentation_url);
    res.set_header("retry-after", std::to_string(admission.retry_after.count()));
  }
  return true;
}

void ApiLimits::finish(httplib::Response& res) {
  auto* mark = res.user_data.get<LimitMark>(kMarkKey);
  // No mark means refuse never admitted this request, so nothing is counted and no budget headers
  // are added.
  if (mark == nullptr) return;
  const auto now = Instant::now();
  if (mark->ticket) limiter_.settle(*mark->ticket, res.status, now);
  // When the limiter is disabled, answers carry no x-ratelimit-* headers.
  if (limiter_.enabled()) add_budget_headers(res, now);
}

bool ApiLimits::refused(const httplib::Response& res) {
  const auto* mark = res.user_data.get<LimitMark>(kMarkKey);
  return mark != nullptr && mark->refused;
}

void ApiLimits::add_budget_headers(httplib::Response& res, const Instant& now) {
  const auto budget = limiter_.hour_budget(now);
  set_missing_header(res, "x-ratelimit-limit", std::to_string(budget.limit));
  set_missing_header(res, "x-ratelimit-remaining", std::to_string(budget.remaining));
  set_missing_header(res, "x-ratelimit-used", std::to_string(budget.used));
  set_missing_header(res, "x-ratelimit-reset", std::to_string(budget.reset));
  set_missing_header(res, "x-ratelimit-resource", "core");
}

nlohmann::json ApiLimits::report() {
  const auto state = limiter_.report(Instant::now());
  // Refusal counts are indexed by the enum's underlying value.
  const auto refusals = [&](LimitKind kind) { return state.refusals[static_cast<std::size_t>(kind)]; };
  return {
      {"enabled", state.settings.enabled},
      {"hour",
       {{"seconds", state.settings.hour.count()},
        {"limit", state.hour.limit},
        {"used", state.hour.used},
        {"remaining", state.hour.remaining},
        {"reset", state.hour.reset}}},
      {"points",
       {{"seconds", state.settings.minute.count()},
        {"limit", state.points.limit},
        {"used", state.points.used}}},
      {"writes", {{"minute", window_json(state.writes_minute)}, {"hour", window_json(state.writes_hour)}}},
      {"concurrent", {{"limit", state.settings.concurrent}, {"peak", state.peak_concurrent}}},
      {"preflights", state.preflights},
      {"refusals",
       {{"hour", refusals(LimitKind::Hour)},
        {"points", refusals(LimitKind::Points)},
        {"concurrent", refusals(LimitKind::Concurrent)},
        {"writesMinute", refusals(LimitKind::WritesMinute)},
        {"writesHour", refusals(LimitKind::WritesHour)}}},
  };
}

}  // namespace plotnix::store
