/*
 * Decides which Origin and Host headers the store accepts, working on text only, with no name
 * lookup and no normalisation beyond letter case. is_browser_origin checks the shape of an origin:
 * a scheme, a host name, an IPv4 address or a bracketed IPv6 address, and an optional port.
 * OriginRules allows loopback launcher origins on any port, plus a list compared ignoring case.
 * HostRules builds its lower-case host[:port] names once, when constructed, and matches whole Host
 * headers against them.
 */
#include "origins.h"

#include <algorithm>
#include <charconv>

#include "ascii_case.h"

namespace plotnix::store {
namespace {

// "0" and "65536" are refused, and so are "+80" and anything over five characters. "08080" is
// accepted as 8080.
bool is_port(std::string_view digits) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return !digits.empty() && digits.size() <= 5 && error == std::errc() &&
         end == digits.data() + digits.size() && value >= 1 && value <= 65535;
}

// Letters, digits, '-' and '.' only: a host with '_' or a user part such as "user@host" is
// refused.
bool is_host_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

bool is_ipv6_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.';
}

// The scheme's length with its "://", or 0 when it is neither http nor https.
std::size_t scheme_length(std::string_view origin) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (starts_with_ignoring_case(origin, scheme)) return scheme.size();
  }
  return 0;
}

// "host" or "host:port" of an address, with a bracketed IPv6 host: true when well formed.
bool is_authority(std::string_view authority) {
  std::string_view host = authority;
  std::string_view port;
  bool has_port = false;
  // "[::1]:8080" gives the host "::1" and the port "8080". Anything after ']' other than ":port",
  // such as "[::1]x", is refused.
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(1, close - 1);
    const auto rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      has_port = true;
      port = rest.substr(1);
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), is_ipv6_char)) return false;
  } else {
    // The last colon splits the host from the port, so "a:b:80" leaves the host "a:b", which fails
    // the character check. "example:" leaves an empty port, which is_port refuses.
    if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
      has_port = true;
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), is_host_name_char)) return false;
  }
  return !has_port || is_port(port);
}

// The launcher's pages: http://127.0.0.1 or http://localhost with any port.
bool is_launcher_origin(std::string_view origin) {
  for (const std::string_view prefix : {"http://127.0.0.1", "http://localhost"}) {
    if (!starts_with_ignoring_case(origin, prefix)) continue;
    const auto rest = origin.substr(prefix.size());
    return rest.empty() || (rest.front() == ':' && is_port(rest.substr(1)));
  }
  return false;
}

// host[:port] of an address such as https://chat.example:8443/store.
std::string_view authority_of(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  const auto rest = url.substr(scheme + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

bool names_port(std::string_view authority) {
  const auto colon = authority.rfind(':');
  // A colon counts as a port separator only when no ']' follows it: "[::1]" names no port, while
  // "[::1]:80" does.
  return colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos;
}

}  // namespace

std::string host_for_url(std::string_view host) {
  // Wildcard listening addresses are shown as loopback, since a client cannot connect to them by
  // name.
  if (host.empty() || host == "0.0.0.0") return "127.0.0.1";
  if (host == "::") return "[::1]";
  std::string text(host);
  // Appended rather than concatenated: g++ 12 warns falsely about "[" + text.
  if (host.find(':') != std::string_view::npos) text.insert(0, 1, '[').push_back(']');
  return text;
}

bool is_browser_origin(std::string_view origin) {
  const auto scheme = scheme_length(origin);
  return scheme > 0 && is_authority(origin.substr(scheme));
}

OriginRules::OriginRules(std::vector<std::string> extra) : extra_(std::move(extra)) {}

bool OriginRules::allows(std::string_view origin) const {
  if (is_launcher_origin(origin)) return true;
  return std::any_of(extra_.begin(), extra_.end(),
                     [origin](const std::string& allowed) { return equals_ignoring_case(origin, allowed); });
}

HostRules::HostRules(std::string_view listen_host, int port, std::string_view public_url) {
  const auto port_text = std::string(1, ':').append(std::to_string(port));
  hosts_.push_back(to_lower(host_for_url(listen_host)) + port_text);
  hosts_.push_back("localhost" + port_text);
  const auto authority = to_lower(authority_of(public_url));
  if (authority.empty()) return;
  hosts_.push_back(authority);
  // Without a port the browser sends the bare name; some clients add the default port.
  if (!names_port(authority))
    hosts_.push_back(authority + (starts_with_ignoring_case(public_url, "https:") ? ":443" : ":80"));
}

// The whole header must match one entry, ignoring case, so "localhost" without the port, or with a
// trailing dot, is refused.
bool HostRules::allows(std::string_view host_header) const {
  return std::any_of(hosts_.begin(), hosts_.end(),
                     [host_header](const std::string& host) { return equals_ignoring_case(host_header, host); });
}

}  // namespace plotnix::store
