/*
 * Accepts mail requests in place of a mail service. receive validates the body through
 * read_mail_request, stamps it with the current UTC time, appends it to the outbox file and prints
 * an announcement. append_to_file also keeps the latest few entries in memory for entries(), and
 * handle_mail_send copies the verdict onto the HTTP response.
 */
#include "mail_outbox.h"

#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

}  // namespace

MailOutbox::MailOutbox(std::filesystem::path file, MailIdentity identity, std::size_t kept_in_memory)
    : file_(std::move(file)), identity_(std::move(identity)), kept_in_memory_(kept_in_memory) {}

MailVerdict MailOutbox::receive(const std::string& body) {
  auto request = read_mail_request(body, identity_);
  if (!request.mail) return request.verdict;
  nlohmann::ordered_json entry;
  entry["time"] = now_iso();
  // The time is set first, so it leads the line, and the validated mail's members follow in their
  // own order.
  entry.update(*request.mail);
  try {
    append_to_file(entry);
  } catch (const std::exception& error) {
    print_line(printable(std::string("outbox not written: ") + error.what()));
    // On a failed write nothing is announced, and the sender gets 500.
    return {500, "The mail could not be stored"};
  }
  print_line(mail_announcement(entry["template_params"]));
  return {};
}

void MailOutbox::append_to_file(const nlohmann::ordered_json& entry) {
  // Indent -1 gives a single line; invalid UTF-8 is replaced instead of throwing.
  const auto line = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // The lock spans the file append and the deque update, so concurrent mails neither interleave
  // their lines nor race on entries_.
  std::lock_guard lock(mutex_);
  // The outbox holds verification codes: created readable by its owner only.
  const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open " + file_.string() + ": " + std::strerror(errno));
  // A short write counts as a failure, just like an error.
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) throw std::runtime_error("cannot append to " + file_.string());
  if (kept_in_memory_ == 0) return;
  entries_.push_back(entry);
  // With kept_in_memory 3, the fourth mail pushes out the oldest.
  if (entries_.size() > kept_in_memory_) entries_.pop_front();
}

std::vector<nlohmann::ordered_json> MailOutbox::entries() const {
  std::lock_guard lock(mutex_);
  // A copy is taken under the lock, so callers never see the deque change.
  return {entries_.begin(), entries_.end()};
}

void MailOutbox::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

void handle_mail_send(MailOutbox& outbox, const std::string& body, httplib::Response& res) {
  const auto verdict = outbox.receive(body);
  res.status = verdict.status;
  res.set_content(verdict.text, "text/plain; charset=utf-8");
}

}  // namespace plotnix::store
