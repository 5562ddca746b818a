/*
 * Reads a request body into one string under a byte limit; a multipart form, a body that declares
 * or reaches more than the limit, or one that cannot be read gets a status and reason instead of
 * bytes.
 */
#include "request_body.h"

namespace plotnix::store {
namespace {

BodyRead too_large(std::size_t limit) {
  return {std::nullopt, 413, "The request body is larger than " + std::to_string(limit) + " bytes"};
}

}  // namespace

bool declares_more_than(const httplib::Request& req, std::size_t limit) {
  return req.has_header("Content-Length") && req.get_header_value_u64("Content-Length") > limit;
}

BodyRead read_body(const httplib::Request& req, const httplib::ContentReader& reader, std::size_t limit) {
  if (declares_more_than(req, limit)) return too_large(limit);
  if (req.is_multipart_form_data())
    return {std::nullopt, 415, "Form bodies are not taken; send the body as JSON"};
  std::string body;
  // The declared length is at most `limit` here, so the reservation is bounded by it.
  if (req.has_header("Content-Length")) body.reserve(req.get_header_value_u64("Content-Length"));
  bool over_limit = false;
  const bool complete = reader([&](const char* data, std::size_t length) {
    // body.size() never exceeds limit, so the subtraction cannot wrap; a chunk that would pass the
    // limit stops the reader and is not appended.
    if (length > limit - body.size()) {
      over_limit = true;
      return false;
    }
    body.append(data, length);
    return true;
  });
  if (over_limit) return too_large(limit);
  if (!complete) return {std::nullopt, 400, "The request body could not be read"};
  return {std::move(body), 200, {}};
}

}  // namespace plotnix::store
