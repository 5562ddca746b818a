/*
 * Checks a mail SDK request body against the configured MailIdentity and keeps only the parts the
 * outbox stores. It also builds the console line that announces a mail. Each identity member that
 * is set must match exactly; one that is unset accepts any string.
 */
#include "mail_request.h"

#include "client_json.h"
#include "console.h"

namespace plotnix::store {
namespace {

bool is_text(const nlohmann::ordered_json& request, const char* name) {
  return request.contains(name) && request[name].is_string();
}

// A text or number parameter as it would appear in the mail; any other value by its kind.
std::string parameter_text(const nlohmann::ordered_json& params, const char* name) {
  if (!params.is_object() || !params.contains(name)) return {};
  const auto& value = params[name];
  if (value.is_string()) return value.get<std::string>();
  // A number is shown as JSON writes it: 123456 gives "123456".
  if (value.is_number()) return value.dump();
  if (value.is_null()) return {};
  // Any other kind of value is shown as its kind name in parentheses.
  return std::string(1, '(').append(kind_of(value.type())).append(1, ')');  // g++ 12 warns falsely about "(" + text
}

std::optional<MailVerdict> refusal_of(const nlohmann::ordered_json& request, const MailIdentity& identity) {
  if (!request.is_object()) return MailVerdict{400, "The request body is not a JSON object"};
  const auto refuses = [&](const char* name, const std::optional<std::string>& expected) {
    // A missing or non-string member is always refused; a string is also refused when an expected
    // value is configured and differs.
    return !is_text(request, name) || (expected && request[name].get<std::string>() != *expected);
  };
  if (refuses("user_id", identity.public_key)) return MailVerdict{400, "The public key is invalid"};
  if (refuses("service_id", identity.service)) return MailVerdict{400, "The service ID is invalid"};
  if (refuses("template_id", identity.template_id))
    return MailVerdict{400, "The template ID is invalid"};
  // Without parameters the mail has no recipient and no code.
  if (!request.contains("template_params") || !request["template_params"].is_object())
    return MailVerdict{400, "The template parameters are missing"};
  return std::nullopt;
}

}  // namespace

MailRequest read_mail_request(std::string_view body, const MailIdentity& identity) {
  auto parsed = parse_client_ordered_json(body);
  if (parsed.refusal == JsonRefusal::TooDeep)
    return {std::nullopt, {400, "The request body nests arrays and objects more than " +
                                    std::to_string(kMaxClientJsonDepth) + " deep"}};
  if (!parsed.value) return {std::nullopt, {400, "The request body is not valid JSON"}};
  auto& request = *parsed.value;
  if (auto refusal = refusal_of(request, identity)) return {std::nullopt, *refusal};
  nlohmann::ordered_json mail;
  // The members are moved out of the parsed request, which is discarded afterwards; any members
  // beyond these three are dropped.
  mail["service_id"] = std::move(request["service_id"]);
  mail["template_id"] = std::move(request["template_id"]);
  mail["template_params"] = std::move(request["template_params"]);
  return {std::move(mail), {}};
}

std::string mail_announcement(const nlohmann::ordered_json& template_params) {
  // A missing, null or non-object parameter shows as empty text.
  return "mail to " + printable(parameter_text(template_params, "user_email")) +
         ": code " + printable(parameter_text(template_params, "code"));
}

}  // namespace plotnix::store
