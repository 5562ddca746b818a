#include "mail_outbox.h"

#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "client_json.h"
#include "console.h"

namespace plotnix::store {
namespace {

std::string now_iso() {
  const auto now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buffer;
}

bool is_text(const nlohmann::ordered_json& request, const char* name) {
  return request.contains(name) && request[name].is_string();
}

// A text or number parameter as it would appear in the mail; any other value by its kind.
std::string parameter_text(const nlohmann::ordered_json& params, const char* name) {
  if (!params.is_object() || !params.contains(name)) return {};
  const auto& value = params[name];
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return value.dump();
  if (value.is_null()) return {};
  return "(" + kind_of(value.type()) + ")";
}

}  // namespace

MailOutbox::MailOutbox(std::filesystem::path file, MailIdentity identity, std::size_t kept_in_memory)
    : file_(std::move(file)), identity_(std::move(identity)), kept_in_memory_(kept_in_memory) {}

std::optional<MailVerdict> MailOutbox::check(const nlohmann::ordered_json& request) const {
  if (!request.is_object()) return MailVerdict{400, "The request body is not a JSON object"};
  const auto refuses = [&](const char* name, const std::optional<std::string>& expected) {
    return !is_text(request, name) || (expected && request[name].get<std::string>() != *expected);
  };
  if (refuses("user_id", identity_.public_key)) return MailVerdict{400, "The public key is invalid"};
  if (refuses("service_id", identity_.service)) return MailVerdict{400, "The service ID is invalid"};
  if (refuses("template_id", identity_.template_id))
    return MailVerdict{400, "The template ID is invalid"};
  // Without parameters the mail has no recipient and no code.
  if (!request.contains("template_params") || !request["template_params"].is_object())
    return MailVerdict{400, "The template parameters are missing"};
  return std::nullopt;
}

MailVerdict MailOutbox::receive(const std::string& body) {
  const auto parsed = parse_client_ordered_json(body);
  if (parsed.refusal == JsonRefusal::TooDeep)
    return {400, "The request body nests arrays and objects more than " +
                     std::to_string(kMaxClientJsonDepth) + " deep"};
  if (!parsed.value) return {400, "The request body is not valid JSON"};
  const auto& request = *parsed.value;
  if (auto refusal = check(request)) return *refusal;

  const auto& params = request["template_params"];
  nlohmann::ordered_json entry;
  entry["time"] = now_iso();
  entry["service_id"] = request["service_id"];
  entry["template_id"] = request["template_id"];
  entry["template_params"] = params;
  try {
    append_to_file(entry);
  } catch (const std::exception& error) {
    print_line(printable(std::string("outbox not written: ") + error.what()));
    return {500, "The mail could not be stored"};
  }
  print_line(announcement(params));
  return {};
}

void MailOutbox::append_to_file(const nlohmann::ordered_json& entry) {
  const auto line = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::lock_guard lock(mutex_);
  // The outbox holds verification codes: created readable by its owner only.
  const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open " + file_.string() + ": " + std::strerror(errno));
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) throw std::runtime_error("cannot append to " + file_.string());
  if (kept_in_memory_ == 0) return;
  entries_.push_back(entry);
  if (entries_.size() > kept_in_memory_) entries_.pop_front();
}

std::vector<nlohmann::ordered_json> MailOutbox::entries() const {
  std::lock_guard lock(mutex_);
  return {entries_.begin(), entries_.end()};
}

void MailOutbox::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

std::string MailOutbox::announcement(const nlohmann::ordered_json& template_params) {
  return "mail to " + printable(parameter_text(template_params, "user_email")) +
         ": code " + printable(parameter_text(template_params, "code"));
}

void handle_mail_send(MailOutbox& outbox, const std::string& body, httplib::Response& res) {
  const auto verdict = outbox.receive(body);
  res.status = verdict.status;
  res.set_content(verdict.text, "text/plain; charset=utf-8");
}

}  // namespace plotnix::store
