/*
 * Parses injected faults from JSON into a queue that intercept consumes, and keeps a numbered
 * request log filled in two steps: note_arrival enters a request before routing, and note_answer
 * adds its status afterwards. One mutex guards the faults, the log and the pending map. Requests
 * to /__test/ paths are left out of the log.
 */
#include "test_hooks.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "api_answers.h"
#include "client_json.h"

namespace plotnix::store {

namespace {

// The log keeps the latest requests only, so a long test run cannot grow it without end.
constexpr std::size_t kMaxLoggedRequests = 10000;
constexpr std::size_t kMaxFaultHeaders = 32;

// Accepts the characters of an HTTP token, which are letters, digits and the listed symbols; an
// empty name is refused.
bool is_header_name(const std::string& name) {
  static constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || kSymbols.find(c) != std::string_view::npos;
  });
}

// Refuses control bytes other than tab, and DEL, so a value cannot break the header line.
bool is_header_value(const std::string& value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
  });
}

// The optional "headers" member: an object of header names and text values.
bool read_fault_headers(const nlohmann::json& json, Fault& fault) {
  if (!json.contains("headers")) return true;
  const auto& headers = json["headers"];
  // A non-object, or more than 32 headers, refuses the whole fault.
  if (!headers.is_object() || headers.size() > kMaxFaultHeaders) return false;
  for (const auto& [name, value] : headers.items()) {
    if (!value.is_string() || !is_header_name(name) || !is_header_value(value.get<std::string>())) return false;
    fault.headers.emplace_back(name, value.get<std::string>());
  }
  return true;
}

}  // namespace

ParsedFault parse_fault(const std::string& body) {
  const auto parsed = parse_client_json(body);
  if (!parsed.value || !parsed.value->is_object()) return {std::nullopt, "body is not a JSON object"};
  const auto& json = *parsed.value;
  Fault fault;
  if (!json.contains("method") || !json["method"].is_string())
    return {std::nullopt, "\"method\" must be a text"};
  if (!json.contains("path") || !json["path"].is_string())
    return {std::nullopt, "\"path\" must be a text"};
  fault.method = json["method"].get<std::string>();
  fault.path = json["path"].get<std::string>();
  // Each number member has its own minimum, and the upper bound of 999999 keeps get<int> in range.
  // A count of 0 is refused, so a fault always applies at least once.
  for (auto [name, target, min] : {std::tuple{"status", &fault.status, 0},
                                   std::tuple{"count", &fault.count, 1},
                                   std::tuple{"delayMs", &fault.delay_ms, 0}}) {
    if (!json.contains(name)) continue;
    const auto& value = json[name];
    if (!value.is_number_integer() || value.get<std::int64_t>() < min ||
        value.get<std::int64_t>() > 999999)
      return {std::nullopt, std::string("\"") + name + "\" must be a whole number from " +
                                std::to_string(min)};
    *target = value.get<int>();
  }
  if (!read_fault_headers(json, fault))
    return {std::nullopt, "\"headers\" must be an object of header names and texts"};
  // Checked after the loop, which lets any status from 0 to 999999 through.
  if (fault.status != 0 && (fault.status < 100 || fault.status > 599))
    return {std::nullopt, "\"status\" must be 0 or an HTTP status"};
  if (json.contains("message")) {
    if (!json["message"].is_string()) return {std::nullopt, "\"message\" must be a text"};
    fault.message = json["message"].get<std::string>();
  }
  return {fault, {}};
}

bool TestHooks::is_hook_path(const std::string& path) { return path.rfind("/__test/", 0) == 0; }

void TestHooks::add_fault(Fault fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(std::move(fault));
}

// The first queued fault for this exact method and path wins, so faults for one path apply in the
// order they were added. The copy is taken before the count drops, and the fault is removed once
// its count reaches 0: a count of 2 answers two requests.
std::optional<Fault> TestHooks::take_fault(const std::string& method, const std::string& path) {
  std::lock_guard lock(mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->method != method || it->path != path) continue;
    Fault taken = *it;
    if (--it->count <= 0) faults_.erase(it);
    return taken;
  }
  return std::nullopt;
}

bool TestHooks::intercept(const httplib::Request& req, httplib::Response& res) {
  const auto fault = take_fault(req.method, req.path);
  if (!fault) return false;
  // The delay runs outside the mutex, so it does not hold up other requests; a status of 0 then
  // lets the normal handler answer.
  if (fault->delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault->delay_ms));
  if (fault->status == 0) return false;
  send_json(res, fault->status, OrderedJson{{"message", fault->message}});
  for (const auto& [name, value] : fault->headers) res.set_header(name, value);
  return true;
}

// The request's address keys pending_ so that its answer can find the log entry; numbers only
// grow, so the log's map order is arrival order.
void TestHooks::note_arrival(const httplib::Request& req) {
  if (is_hook_path(req.path)) return;
  std::lock_guard lock(mutex_);
  const auto number = next_number_++;
  log_[number] = {req.method, req.path, 0};
  pending_[&req] = number;
  trim_log();
}

// The smallest number, which is the oldest request, goes first.
void TestHooks::trim_log() {
  while (log_.size() > kMaxLoggedRequests) log_.erase(log_.begin());
}

void TestHooks::note_answer(const httplib::Request& req, const httplib::Response& res, bool limited) {
  if (is_hook_path(req.path)) return;
  std::lock_guard lock(mutex_);
  const auto pending = pending_.find(&req);
  if (pending == pending_.end()) {
    // Refused before routing (a malformed request): entered when answered.
    log_[next_number_++] = {req.method, req.path, res.status, limited};
    trim_log();
    return;
  }
  const auto entry = log_.find(pending->second);
  // The entry may be gone, trimmed away or cleared by reset; the pending record is dropped either
  // way.
  if (entry != log_.end()) {
    entry->second.status = res.status;
    entry->second.limited = limited;
  }
  pending_.erase(pending);
}

// A status still at 0 is written as null, meaning no answer yet; notModified marks 304 answers.
nlohmann::json TestHooks::requests() const {
  std::lock_guard lock(mutex_);
  auto list = nlohmann::json::array();
  for (const auto& [number, request] : log_) {
    list.push_back({{"method", request.method},
                    {"path", request.path},
                    {"status", request.status == 0 ? nlohmann::json() : nlohmann::json(request.status)},
                    {"notModified", request.status == 304},
                    {"limited", request.limited}});
  }
  return list;
}

// next_number_ keeps counting, so arrival numbers are not reused after a reset.
void TestHooks::reset() {
  std::lock_guard lock(mutex_);
  faults_.clear();
  log_.clear();
  // Requests being answered stay pending; their answers no longer find a log entry.
}

}  // namespace plotnix::store
