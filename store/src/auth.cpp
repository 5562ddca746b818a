/*
 * Checks an Authorization header against the configured token. The scheme word is matched in any
 * letter case and must be followed by exactly one space; the rest is compared by a loop whose work
 * depends only on the two lengths.
 */
#include "auth.h"

#include <algorithm>

#include "ascii_case.h"

namespace plotnix::store {
namespace {

bool starts_with_scheme(std::string_view header, std::string_view scheme) {
  // Requiring a longer header keeps the index in range and rejects both a bare "Bearer" and
  // "Bearerx".
  return header.size() > scheme.size() && header[scheme.size()] == ' ' &&
         starts_with_ignoring_case(header, scheme);
}

}  // namespace

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  // Walks the longer text whole, so the time depends only on the lengths.
  const auto length = std::max(a.size(), b.size());
  // A length mismatch alone fails the check; "ab" against "ab\0" agrees on every padded byte but
  // still differs.
  unsigned difference = a.size() == b.size() ? 0U : 1U;
  for (std::size_t i = 0; i < length; ++i) {
    const auto x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0U;
    const auto y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0U;
    difference |= x ^ y;
  }
  return difference == 0;
}

bool is_authorized(std::string_view header, std::string_view token) {
  for (const std::string_view scheme : {"Bearer", "token"}) {
    if (starts_with_scheme(header, scheme))
      return equal_in_constant_time(header.substr(scheme.size() + 1), token);
  }
  return false;
}

}  // namespace plotnix::store
