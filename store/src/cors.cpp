#include "cors.h"

#include <string>

#include "ascii_case.h"

namespace plotnix::store {
namespace {

void add_to_vary(httplib::Response& res, const std::string& name) {
  auto vary = res.get_header_value("Vary");
  res.headers.erase("Vary");
  res.set_header("Vary", vary.empty() ? name : vary + ", " + name);
}

bool has_allowed_origin(const httplib::Request& req, const OriginRules& origins) {
  return req.has_header("Origin") && origins.allows(req.get_header_value("Origin"));
}

}  // namespace

void add_cors_headers(const httplib::Request& req, httplib::Response& res, const OriginRules& origins) {
  add_to_vary(res, "Origin");
  if (!has_allowed_origin(req, origins)) return;
  res.set_header("Access-Control-Allow-Origin", req.get_header_value("Origin"));
  // The page paces its reads by the budget headers and waits for Retry-After.
  res.set_header("Access-Control-Expose-Headers",
                 "ETag, Link, Location, Retry-After, X-RateLimit-Limit, X-RateLimit-Remaining, "
                 "X-RateLimit-Used, X-RateLimit-Reset, X-RateLimit-Resource");
}

void answer_preflight(const httplib::Request& req, httplib::Response& res, const OriginRules& origins) {
  res.status = 204;
  res.set_header("Access-Control-Allow-Methods", "GET, HEAD, PUT, POST, OPTIONS");
  res.set_header("Access-Control-Allow-Headers",
                 "Authorization, Content-Type, If-Match, If-None-Match, If-Modified-Since, "
                 "If-Unmodified-Since, Accept, Accept-Encoding, X-Requested-With, Cache-Control, "
                 "Pragma");
  res.set_header("Access-Control-Max-Age", "86400");
  // The launcher's page on a loopback address asks to reach this loopback service; only an
  // allowed origin is told yes.
  if (has_allowed_origin(req, origins) &&
      equals_ignoring_case(req.get_header_value("Access-Control-Request-Private-Network"), "true"))
    res.set_header("Access-Control-Allow-Private-Network", "true");
}

}  // namespace plotnix::store
