/*
 * Checks answerSiteRequest, which decides the answer to one request from its method, path, Host
 * and Sec-Fetch-Site against an in-memory tree of five files served on port 4321. It also checks
 * contentTypeFor, which maps a file name to its Content-Type. The cases show the order of the
 * checks: the method first (405), then Host and Sec-Fetch-Site (403), and only then the path
 * lookup (404). Each answer also carries two flags: onlyGetAndHead, set exactly for the 405s, and
 * isPage, set only for 200 answers of HTML.
 */
#include "site_answer.h"

#include <gtest/gtest.h>

namespace plotnix {
namespace {

// Each array holds its literal plus the terminating zero, so every SiteFile below gives sizeof
// minus one as the length.
constexpr unsigned char kIndex[] = "<!DOCTYPE html>";
constexpr unsigned char kScript[] = "var x;";
constexpr unsigned char kStyle[] = "p{}";
constexpr unsigned char kImage[] = "GIF89a";
constexpr unsigned char kSubIndex[] = "sub";
// Tree names have no leading slash. sub/index.html lets "/sub/" answer with that folder's index,
// while js has no index, so "/js/" is a 404.
constexpr SiteFile kTree[] = {
    {"index.html", kIndex, sizeof kIndex - 1},     {"js/app.js", kScript, sizeof kScript - 1},
    {"vendor/a.css", kStyle, sizeof kStyle - 1},   {"img/Logo.GIF", kImage, sizeof kImage - 1},
    {"sub/index.html", kSubIndex, sizeof kSubIndex - 1},
};
constexpr int kPort = 4321;

// host and fetchSite are optional because either header can be absent; an empty Sec-Fetch-Site is
// a different case from none and is refused.
struct Case {
  const char* method;
  const char* path;
  std::optional<std::string_view> host;
  std::optional<std::string_view> fetchSite;
  int status;
  std::string_view contentType;
  std::string_view body;
};

TEST(SiteAnswer, DecidesByMethodHostFetchSiteAndPath) {
  // The same type also decides the expected isPage below: only 200 answers with exactly this type
  // count as pages.
  const std::string_view html = "text/html; charset=utf-8";
  const std::string_view text = "text/plain; charset=utf-8";
  // Besides this address, "localhost" with the same port is accepted, and the host name is
  // compared without regard to case ("LocalHost:4321").
  const std::string_view own = "127.0.0.1:4321";
  const Case cases[] = {
      {"GET", "/", own, std::nullopt, 200, html, "<!DOCTYPE html>"},
      {"HEAD", "/", own, std::nullopt, 200, html, "<!DOCTYPE html>"},
      {"GET", "/index.html", "localhost:4321", "same-origin", 200, html, "<!DOCTYPE html>"},
      {"GET", "/", "LocalHost:4321", "none", 200, html, "<!DOCTYPE html>"},
      {"GET", "/js/app.js", own, std::nullopt, 200, "text/javascript; charset=utf-8", "var x;"},
      {"GET", "/vendor/a.css", own, std::nullopt, 200, "text/css; charset=utf-8", "p{}"},
      {"GET", "/img/Logo.GIF", own, std::nullopt, 200, "image/gif", "GIF89a"},
      {"GET", "/sub/", own, std::nullopt, 200, html, "sub"},
      // Only GET and HEAD, checked before anything else.
      {"POST", "/", own, std::nullopt, 405, text, "405 method not allowed\n"},
      {"OPTIONS", "/", own, std::nullopt, 405, text, "405 method not allowed\n"},
      {"PUT", "/nowhere", "evil.example", std::nullopt, 405, text, "405 method not allowed\n"},
      {"get", "/", own, std::nullopt, 405, text, "405 method not allowed\n"},
      // Host must be this launcher's own address (a rebound name keeps its own Host).
      {"GET", "/", std::nullopt, std::nullopt, 403, text, "403 forbidden\n"},
      {"GET", "/", "evil.example:4321", std::nullopt, 403, text, "403 forbidden\n"},
      {"GET", "/", "127.0.0.1:4322", std::nullopt, 403, text, "403 forbidden\n"},
      {"GET", "/", "127.0.0.1", std::nullopt, 403, text, "403 forbidden\n"},
      {"GET", "/", "localhost.evil.example:4321", std::nullopt, 403, text, "403 forbidden\n"},
      {"GET", "/", "x127.0.0.1:4321", std::nullopt, 403, text, "403 forbidden\n"},
      {"GET", "/", "[::1]:4321", std::nullopt, 403, text, "403 forbidden\n"},
      // Only the launcher's own origin, the user (typed address, bookmark) or no mark at all
      // (another program); another port of this machine is "same-site" and gets nothing.
      {"GET", "/js/app.js", own, "SAME-ORIGIN", 200, "text/javascript; charset=utf-8", "var x;"},
      {"GET", "/", own, "cross-site", 403, text, "403 forbidden\n"},
      {"GET", "/", own, "same-site", 403, text, "403 forbidden\n"},
      {"GET", "/js/app.js", own, "same-site", 403, text, "403 forbidden\n"},
      {"GET", "/", own, "", 403, text, "403 forbidden\n"},
      // Nothing outside the tree, however it is spelled (paths arrive percent-decoded).
      {"GET", "/missing.html", own, std::nullopt, 404, text, "404 page not found\n"},
      {"GET", "/js/", own, std::nullopt, 404, text, "404 page not found\n"},
      {"GET", "/js", own, std::nullopt, 404, text, "404 page not found\n"},
      {"GET", "/../index.html", own, std::nullopt, 404, text, "404 page not found\n"},
      {"GET", "/js/../index.html", own, std::nullopt, 404, text, "404 page not found\n"},
      {"GET", "/./index.html", own, std::nullopt, 404, text, "404 page not found\n"},
      {"GET", "//index.html", own, std::nullopt, 404, text, "404 page not found\n"},
      {"GET", "/js\\app.js", own, std::nullopt, 404, text, "404 page not found\n"},
      {"GET", "/%2e%2e/index.html", own, std::nullopt, 404, text, "404 page not found\n"},
      {"GET", "/etc/passwd", own, std::nullopt, 404, text, "404 page not found\n"},
      {"GET", "index.html", own, std::nullopt, 404, text, "404 page not found\n"},
      {"GET", "*", own, std::nullopt, 404, text, "404 page not found\n"},
  };
  // The trace puts "(none)" for an absent header, which keeps an absent header apart from an empty
  // one in the failure output.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " Host " + std::string(c.host.value_or("(none)")) +
                 " Sec-Fetch-Site " + std::string(c.fetchSite.value_or("(none)")));
    // The request fields are given in the order method, path, Host, Sec-Fetch-Site.
    const auto answer = answerSiteRequest(kTree, kPort, {c.method, c.path, c.host, c.fetchSite});
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.contentType, c.contentType);
    EXPECT_EQ(answer.body, c.body);
    // onlyGetAndHead marks the answers that must name the allowed methods; site_server_test checks
    // that a 405 on the wire carries "Allow: GET, HEAD".
    EXPECT_EQ(answer.onlyGetAndHead, c.status == 405);
    EXPECT_EQ(answer.isPage, c.status == 200 && c.contentType == html) << "only HTML documents get the page headers";
  }
}

// Only the text after the last dot of the final name counts, without regard to case ("p.PNG"). No
// extension, a trailing ".bak" or a dot only in a folder name ("dir.js/file") falls back to
// application/octet-stream. Text types carry charset=utf-8, while json, images and fonts do not.
TEST(SiteAnswer, ContentTypesByExtension) {
  const std::pair<const char*, std::string_view> cases[] = {
      {"index.html", "text/html; charset=utf-8"},  {"a/b.js", "text/javascript; charset=utf-8"},
      {"s.css", "text/css; charset=utf-8"},        {"d.json", "application/json"},
      {"p.PNG", "image/png"},                      {"i.svg", "image/svg+xml"},
      {"f.woff2", "font/woff2"},                   {"README", "application/octet-stream"},
      {"x.html.bak", "application/octet-stream"},  {"dir.js/file", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(contentTypeFor(name), type) << name;
}

}  // namespace
}  // namespace plotnix
