/*
 * Builds the API's HTTP answers: compact JSON bodies, error bodies made of a message, a
 * documentation link and the status, and the read headers carrying an entity tag. send_error and
 * send_json both end in set_body, which leaves the answer with exactly one Content-Type.
 * etag_matches checks a comma-separated If-None-Match list against a tag and ignores a weak "W/"
 * prefix on either side.
 */
#include "api_answers.h"

namespace plotnix::store {
namespace {

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  // For example "  a  " gives first = 2 and last = 2, so substr(2, 1) is "a"; text of only blanks
  // gives an empty view.
  return text.substr(first, last - first + 1);
}

std::string_view strip_weak(std::string_view tag) {
  // rfind at position 0 only tests whether the tag starts with "W/".
  return tag.rfind("W/", 0) == 0 ? tag.substr(2) : tag;
}

}  // namespace

std::string to_json_text(const OrderedJson& value) {
  // An indent of -1 gives one line with no added white space; the replace handler writes invalid
  // UTF-8 as a replacement character instead of throwing.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void send_json(httplib::Response& res, int status, const OrderedJson& body) {
  res.status = status;
  set_body(res, to_json_text(body), kJsonType);
}

void set_body(httplib::Response& res, std::string body, const std::string& content_type) {
  res.body = std::move(body);
  // httplib keeps headers in a multimap and set_header adds another entry, so the old Content-Type
  // is erased first.
  res.headers.erase("Content-Type");
  res.set_header("Content-Type", content_type);
}

void send_error(httplib::Response& res, int status, std::string_view message,
                std::string_view documentation_url) {
  OrderedJson body;
  body["message"] = message;
  body["documentation_url"] = documentation_url;
  // The status goes into the body as text, not as a number.
  body["status"] = std::to_string(status);
  send_json(res, status, body);
}

void set_read_headers(httplib::Response& res, std::string_view etag) {
  res.set_header("ETag", std::string(etag));
  res.set_header("Cache-Control", "private, max-age=60, s-maxage=60");
}

std::string etag_for(std::string_view sha) { return "\"" + std::string(sha) + "\""; }

bool etag_matches(std::string_view if_none_match, std::string_view etag) {
  const auto wanted = strip_weak(etag);
  // For example, with the list `W/"a", "b"` and the tag `"b"`, the first candidate reduces to
  // `"a"` and fails, and the second matches. An empty segment between two commas trims to "" and
  // is skipped.
  while (!if_none_match.empty()) {
    const auto comma = if_none_match.find(',');
    const auto candidate = trim(if_none_match.substr(0, comma));
    if (candidate == "*" || strip_weak(candidate) == wanted) return true;
    // The last candidate has no comma after it, so the loop stops here instead of cutting past the
    // end.
    if (comma == std::string_view::npos) break;
    if_none_match.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace plotnix::store
