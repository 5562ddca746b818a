#pragma once
// Cross-origin access for the allowed origins only: their pages may read the answers and
// send preflighted requests; a page of any other origin is refused before routing.
#include <httplib.h>

#include "origins.h"

namespace plotnix::store {

// On every answer: Origin joins Vary (the answer depends on it). For an allowed Origin:
// Access-Control-Allow-Origin with that origin and the exposed headers.
void add_cors_headers(const httplib::Request& req, httplib::Response& res, const OriginRules& origins);

// Answers an OPTIONS preflight: 204 with the allowed methods and headers, and private-network
// access for an allowed origin that asks for it.
void answer_preflight(const httplib::Request& req, httplib::Response& res, const OriginRules& origins);

}  // namespace plotnix::store
