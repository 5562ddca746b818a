#pragma once
// Writing the API's answers: JSON bodies, error bodies and the caching headers.
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace plotnix::store {

using OrderedJson = nlohmann::ordered_json;

inline constexpr const char* kJsonType = "application/json; charset=utf-8";

// Serialises without failing on text that is not valid UTF-8 (it is replaced).
std::string to_json_text(const OrderedJson& value);

void send_json(httplib::Response& res, int status, const OrderedJson& body);

// Takes the body over without copying it (bodies of large files are large).
void set_body(httplib::Response& res, std::string body, const std::string& content_type);

// {"message", "documentation_url", "status"}: the error shape of the hosted service.
void send_error(httplib::Response& res, int status, std::string_view message,
                std::string_view documentation_url);

// Cache-Control and Vary of readable answers, and the ETag.
void set_read_headers(httplib::Response& res, std::string_view etag);

// The quoted entity tag of a stored version.
std::string etag_for(std::string_view sha);

// True when an If-None-Match header value names `etag` (weak or strong) or is "*".
bool etag_matches(std::string_view if_none_match, std::string_view etag);

}  // namespace plotnix::store
