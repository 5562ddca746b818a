#pragma once
// The access token check of every API request.
#include <string>
#include <string_view>

namespace plotnix::store {

// True when the Authorization header value is "Bearer TOKEN" or "token TOKEN" (scheme in
// any letter case) with the configured token. The token comparison takes the same time
// wherever the first difference is.
bool is_authorized(std::string_view authorization_header, std::string_view token);

bool equal_in_constant_time(std::string_view a, std::string_view b);

}  // namespace plotnix::store
