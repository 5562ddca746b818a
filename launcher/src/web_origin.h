#pragma once
// The origin (scheme://host[:port]) of a plain web address, as the page's policy names it.

#include <optional>
#include <string>
#include <string_view>

namespace plotnix {

// "http" or "https", "://", a host name of letters, digits and inner hyphens per dot-separated
// label, an IPv4 address or a bracketed IPv6 address, an optional port of 1 to 65535 and an
// optional path without blanks, ";" or ",". Scheme and host in lower case, the port without
// leading zeros, the path dropped. Nothing for any other text: a ";", "," or blank in the
// policy header would add sources or directives of its own.
std::optional<std::string> originOfAddress(std::string_view address);

}  // namespace plotnix
