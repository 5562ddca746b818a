#include "cors.h"

#include <string>

#include "ascii_case.h"

namespace plotnix::store {

httplib::Headers cors_headers() {
  return {
      {"Access-Control-Allow-Origin", "*"},
      {"Access-Control-Expose-Headers", "ETag, Link, Location, Retry-After"},
  };
}

void answer_preflight(const httplib::Request& req, httplib::Response& res) {
  res.status = 204;
  res.set_header("Access-Control-Allow-Methods", "GET, HEAD, PUT, POST, OPTIONS");
  res.set_header("Access-Control-Allow-Headers",
                 "Authorization, Content-Type, If-None-Match, If-Modified-Since, Accept, "
                 "Accept-Encoding, X-Requested-With, Cache-Control, Pragma");
  res.set_header("Access-Control-Max-Age", "86400");
  // A page on a public address may ask to reach this loopback service; the token still
  // guards every API request.
  if (equals_ignoring_case(req.get_header_value("Access-Control-Request-Private-Network"), "true"))
    res.set_header("Access-Control-Allow-Private-Network", "true");
}

}  // namespace plotnix::store
