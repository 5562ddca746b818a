#pragma once
// The JSON body the mail SDK posts, read into the mail it asks for or the refusal the mail
// service would answer, and the line a mail is announced with.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace plotnix::store {

struct MailIdentity {
  std::optional<std::string> public_key;  // unchecked when not configured
  std::optional<std::string> service;
  std::optional<std::string> template_id;
};

struct MailVerdict {
  int status = 200;
  std::string text = "OK";
};

struct MailRequest {
  // service_id, template_id and template_params of an accepted mail
  std::optional<nlohmann::ordered_json> mail;
  MailVerdict verdict;  // the refusal when there is no mail
};

MailRequest read_mail_request(std::string_view body, const MailIdentity& identity);

// "mail to ADDRESS: code CODE", safe to print on one line.
std::string mail_announcement(const nlohmann::ordered_json& template_params);

}  // namespace plotnix::store
