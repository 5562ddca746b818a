/*
 * Reduces a web address to its origin text. It lower-cases the address, matches the scheme, splits
 * authority from path at the first slash, and checks host and port separately. Each helper
 * validates one piece, and the result is assembled only once all of them pass.
 */
#include "web_origin.h"

#include <cctype>

namespace plotnix {
namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
// Only lower-case letters count here, because originOfAddress lowers the whole address before any
// check.
bool isLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Dot-separated labels, each of letters and digits with hyphens only inside.
bool isHostName(std::string_view host) {
  if (host.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const auto dot = host.find('.', start);
    const auto label = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // An empty label rejects leading, trailing or doubled dots, so "a..b" fails on its middle
    // label. An IPv4 address passes as labels of digits.
    if (label.empty() || !isLetterOrDigit(label.front()) || !isLetterOrDigit(label.back())) return false;
    for (const char c : label) {
      if (!isLetterOrDigit(c) && c != '-') return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool isBracketedIpv6(std::string_view host) {
  if (host.size() < 3 || host.front() != '[' || host.back() != ']') return false;
  for (const char c : host.substr(1, host.size() - 2)) {
    if (!isDigit(c) && !(c >= 'a' && c <= 'f') && c != ':' && c != '.') return false;
  }
  return true;
}

// The port's digits without leading zeros, or nothing when they are not a port.
std::optional<std::string> portText(std::string_view digits) {
  // Five digits at most keep the value under 100000, so the int cannot overflow. "08080" gives
  // "8080", while "0" and "70000" give nothing.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int port = 0;
  for (const char c : digits) {
    if (!isDigit(c)) return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return std::to_string(port);
}

}  // namespace

std::optional<std::string> originOfAddress(std::string_view address) {
  std::string lowered;
  for (const char c : address) lowered += lower(c);
  std::string_view rest(lowered);
  std::string_view scheme;
  for (const std::string_view candidate : {"https://", "http://"}) {
    if (rest.starts_with(candidate)) {
      scheme = candidate;
      break;
    }
  }
  if (scheme.empty()) return std::nullopt;
  rest.remove_prefix(scheme.size());

  const auto slash = rest.find('/');
  const auto authority = rest.substr(0, slash);
  const auto path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  // A query such as "?a=b" stays part of the path and is allowed; only the listed characters are
  // refused.
  if (path.find_first_of(" \t\r\n;,") != std::string_view::npos) return std::nullopt;

  // A colon after the host's closing bracket (or anywhere in a host name) starts the port.
  const auto hostEnd = authority.starts_with('[') ? authority.find(']') + 1 : authority.find(':');
  // Without a port, hostEnd is npos and substr takes the whole authority. A "[" without its "]"
  // makes hostEnd npos + 1, which wraps to 0, so the host is empty and both checks fail.
  const auto host = authority.substr(0, hostEnd);
  if (!isHostName(host) && !isBracketedIpv6(host)) return std::nullopt;
  std::string origin = std::string(scheme) + std::string(host);
  if (hostEnd < authority.size()) {
    if (authority[hostEnd] != ':') return std::nullopt;
    const auto port = portText(authority.substr(hostEnd + 1));
    if (!port) return std::nullopt;
    origin += ":" + *port;
  }
  return origin;
}

}  // namespace plotnix
