#pragma once
// What the launcher answers to a request, decided apart from the HTTP library so the rules
// can be checked as a table.

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "site.h"

namespace plotnix {

struct SiteRequest {
  std::string_view method;
  std::string_view path;                       // percent-decoded, without the query
  std::optional<std::string_view> host;        // Host header
  std::optional<std::string_view> fetchSite;   // Sec-Fetch-Site header
};

struct SiteAnswer {
  int status = 200;
  std::string_view contentType;
  std::string_view body;         // a file of the tree or a fixed text; lives for the process
  bool onlyGetAndHead = false;   // 405: the answer names the allowed methods
  bool isPage = false;           // an HTML document of the tree: gets pageHeaders()
};

using Header = std::pair<std::string_view, std::string_view>;

// Only GET and HEAD, only for Host 127.0.0.1:PORT or localhost:PORT (a page of another site
// that rebinds its name to 127.0.0.1 still sends its own name), only for requests the
// browser marks as coming from the launcher's own origin or from the user (or not at all:
// an older browser, another program); then the file the path names, else 404.
SiteAnswer answerSiteRequest(std::span<const SiteFile> tree, int port, const SiteRequest& request);

// Headers on every answer, errors included: no other site may embed the files with a
// script or image element, and no browser may guess another type than the one given.
std::span<const Header> headersOnEveryAnswer();

// Headers on every page, which carries the deployment's token: never stored, never framed,
// and run under the site's policy (scripts and styles of its own origin, connections to the
// deployment's services only).
std::array<Header, 3> pageHeaders(std::string_view policy);

}  // namespace plotnix
