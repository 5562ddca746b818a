#pragma once
// The mail outbox that stands in for the e-mail service: each accepted mail is appended
// to a file as one JSON line and announced on standard output, so a local user can read
// the verification code without a mail service.
#include <httplib.h>

#include <deque>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "mail_request.h"

namespace plotnix::store {

class MailOutbox {
 public:
  // `kept_in_memory`: how many of the latest mails entries() lists (0 keeps none; only the
  // test hooks read them).
  MailOutbox(std::filesystem::path file, MailIdentity identity, std::size_t kept_in_memory = 0);

  // Takes the JSON body the mail SDK posts; stores it when valid.
  MailVerdict receive(const std::string& body);

  // The latest mails accepted since the start or the last clear, oldest first.
  std::vector<nlohmann::ordered_json> entries() const;
  void clear();

 private:
  void append_to_file(const nlohmann::ordered_json& entry);

  const std::filesystem::path file_;
  const MailIdentity identity_;
  const std::size_t kept_in_memory_;
  mutable std::mutex mutex_;
  std::deque<nlohmann::ordered_json> entries_;
};

void handle_mail_send(MailOutbox& outbox, const std::string& body, httplib::Response& res);

}  // namespace plotnix::store
