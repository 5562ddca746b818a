#pragma once
// Cross-origin access as the hosted service grants it: any origin may read the answers
// (the token, not the origin, is what grants access), and preflights are answered.
#include <httplib.h>

namespace plotnix::store {

// Headers every answer carries; installed as the server's default headers.
httplib::Headers cors_headers();

// Answers an OPTIONS preflight: 204 with the allowed methods and headers.
void answer_preflight(const httplib::Request& req, httplib::Response& res);

}  // namespace plotnix::store
