#pragma once
// The loopback HTTP server that serves the site.

#include <httplib.h>

#include <optional>
#include <string>

#include "site.h"

namespace plotnix {

struct SiteAddress {
  std::string host;
  int port = 0;

  std::string hostAndPort() const { return host + ":" + std::to_string(port); }
  std::string url() const { return "http://" + hostAndPort() + "/"; }
};

// Routes every request to the site's answer and sets the limits: an exclusive listening
// socket, a bounded request size, bounded idle and read times, one request per connection.
void configureSiteServer(httplib::Server& server, Site site, int port);

// Listens on the address and serves until stopped. Returns the error's text when the
// address cannot be bound or serving fails, nothing when stopped.
std::optional<std::string> serveSite(httplib::Server& server, const SiteAddress& address);

// The server task: the start line, then serving; a failure ends the process with a fatal line.
[[noreturn]] void runServerTask(const std::string& siteUrl, const SiteAddress& address, httplib::Server& server);

}  // namespace plotnix
