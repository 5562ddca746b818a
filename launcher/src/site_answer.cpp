/*
 * Decides each request's status, type and body from its method, Host, Sec-Fetch-Site and path, in
 * that order. A wrong method gets 405 before the host is looked at, a foreign host or site gets
 * 403, and an unknown path gets 404. Every body is either a fixed text or a tree file's bytes.
 */
#include "site_answer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace plotnix {
namespace {

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

// Both ranges are compared in full, so texts of different lengths are never equal.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

bool isOwnHost(std::optional<std::string_view> host, int port) {
  if (!host) return false;
  // The last colon splits name from port, and the port text must equal to_string(port) exactly.
  // With port 8080, "localhost:8080" passes, while "localhost" and "localhost:08080" do not.
  const auto colon = host->rfind(':');
  if (colon == std::string_view::npos || host->substr(colon + 1) != std::to_string(port)) return false;
  const auto name = host->substr(0, colon);
  // Only "localhost" is compared without regard to case; any other name, "[::1]" included, is
  // refused.
  return name == "127.0.0.1" || equalsIgnoringCase(name, "localhost");
}

// A browser names where a request comes from; another site, even on another port of this
// machine ("same-site"), gets nothing.
bool isFromOwnOriginOrUser(std::optional<std::string_view> fetchSite) {
  // A missing header passes.
  return !fetchSite || equalsIgnoringCase(*fetchSite, "same-origin") || equalsIgnoringCase(*fetchSite, "none");
}

SiteAnswer error(int status, std::string_view text) {
  return {.status = status, .contentType = kPlainText, .body = text};
}

}  // namespace

SiteAnswer answerSiteRequest(std::span<const SiteFile> tree, int port, const SiteRequest& request) {
  if (request.method != "GET" && request.method != "HEAD") {
    auto answer = error(405, "405 method not allowed\n");
    // Makes the server add an Allow header to this answer.
    answer.onlyGetAndHead = true;
    return answer;
  }
  if (!isOwnHost(request.host, port)) return error(403, "403 forbidden\n");
  if (!isFromOwnOriginOrUser(request.fetchSite)) return error(403, "403 forbidden\n");
  const auto file = findSiteFile(tree, request.path);
  if (!file) return error(404, "404 page not found\n");
  const auto type = contentTypeFor(file->path);
  // Decided by type, so .html and .htm files both get the page headers.
  return {.status = 200, .contentType = type, .body = file->bytes(), .isPage = type.starts_with("text/html")};
}

std::span<const Header> headersOnEveryAnswer() {
  static constexpr std::array<Header, 2> headers{{
      {"Cross-Origin-Resource-Policy", "same-origin"},
      {"X-Content-Type-Options", "nosniff"},
  }};
  return headers;
}

std::array<Header, 3> pageHeaders(std::string_view policy) {
  return {{
      {"Cache-Control", "no-store"},
      {"X-Frame-Options", "DENY"},
      {"Content-Security-Policy", policy},
  }};
}

}  // namespace plotnix
