#pragma once
// The loopback HTTP server that serves the site.

#include <httplib.h>

#include <optional>
#include <string>

#include "site.h"
#include "worker_pool.h"

namespace plotnix {

struct SiteAddress {
  std::string host;
  int port = 0;

  std::string hostAndPort() const { return host + ":" + std::to_string(port); }
  std::string url() const { return "http://" + hostAndPort() + "/"; }
};

// The HTTP library's server with the site's answers and the launcher's limits: an exclusive
// listening socket; every request answered before its body would be read; a connection kept
// open after GET and HEAD without a body and closed after any other request and any refusal,
// so an unread body is never taken for a request; each request's headers due within a
// deadline of their own; a connection idle between requests gives its worker thread up as
// soon as another connection waits for one.
class SiteServer final : public httplib::Server {
 public:
  SiteServer(Site site, int port);

 private:
  bool process_and_close_socket(socket_t sock) override;
  // Reads and answers one request; true when the connection may carry another.
  bool serveRequest(socket_t sock, bool isFirst, bool isLast);
  // Waits for the next request on a kept connection; false when none comes within the idle
  // time, the server stops, or another connection waits for a thread.
  bool nextRequestArrives(socket_t sock) const;

  WorkerPool::WaitingCount waiting_{0};
};

// Listens on the address and serves until stopped. Returns the error's text when the
// address cannot be bound or serving fails, nothing when stopped.
std::optional<std::string> serveSite(SiteServer& server, const SiteAddress& address);

// The server task: the start line, then serving; a failure ends the process with a fatal line.
[[noreturn]] void runServerTask(const std::string& siteUrl, const SiteAddress& address, SiteServer& server);

}  // namespace plotnix
