/*
 * Turns a file write's JSON body into a FileWrite or a refusal message. Checks run in a fixed
 * order (nesting depth, object shape, message and content, NUL in the message, sha, branch, then
 * Base64), and the first failure is the answer. The body, and later the parsed JSON, are let go as
 * soon as they are not needed, so a large upload is not held in two forms at once.
 */
#include "file_write_request.h"

#include "base64.h"
#include "client_json.h"

namespace plotnix::store {
namespace {

// Names the value's kind only: a client's value is never printed back.
std::string not_a_text(const char* member, const nlohmann::json& value) {
  return std::string("Invalid request.\n\nFor 'properties/") + member + "', " +
         kind_of(value.type()) + " is not a string.";
}

}  // namespace

std::string missing_member(const char* member) {
  return std::string("Invalid request.\n\n\"") + member + "\" wasn't supplied.";
}

ParsedWrite parse_write_request(const std::string& path, std::string body) {
  auto parsed = parse_client_json(body);
  // Swapping with an empty string gives the capacity back, which clear() would not.
  std::string().swap(body);  // the parsed value holds everything needed from here on
  if (parsed.refusal == JsonRefusal::TooDeep)
    return {std::nullopt, "Problems parsing JSON: arrays and objects nest more than " +
                              std::to_string(kMaxClientJsonDepth) + " deep"};
  if (!parsed.value || !parsed.value->is_object()) return {std::nullopt, "Problems parsing JSON"};
  auto& json = *parsed.value;
  for (const char* member : {"message", "content"}) {
    // A null member counts as missing, not as a wrong kind.
    if (!json.contains(member) || json[member].is_null()) return {std::nullopt, missing_member(member)};
    if (!json[member].is_string()) return {std::nullopt, not_a_text(member, json[member])};
  }
  FileWrite write{path, {}, json["message"].get<std::string>(), std::nullopt};
  if (write.message.find('\0') != std::string::npos)
    return {std::nullopt, "Invalid request.\n\n\"message\" contains a NUL character."};
  if (json.contains("sha") && !json["sha"].is_null()) {
    if (!json["sha"].is_string()) return {std::nullopt, not_a_text("sha", json["sha"])};
    // An empty sha is treated as no sha at all, leaving expected_sha unset.
    if (auto sha = json["sha"].get<std::string>(); !sha.empty()) write.expected_sha = std::move(sha);
  }
  // Any branch other than the string "main" is refused, including null and non-string values.
  if (json.contains("branch") && json["branch"] != "main")
    return {std::nullopt, "Invalid request.\n\nOnly the branch \"main\" can be written."};
  // get_ref reads the Base64 text in place, without copying it, before the JSON is dropped.
  auto bytes = base64_decode(json["content"].get_ref<const std::string&>());
  json = nullptr;  // the Base64 text is not needed beside the bytes
  if (!bytes) return {std::nullopt, "content is not valid Base64"};
  write.bytes = std::move(*bytes);
  return {std::move(write), {}};
}

}  // namespace plotnix::store
