#include "site_server.h"

#include "log.h"
#include "platform.h"
#include "site_answer.h"

namespace plotnix {
namespace {

constexpr size_t kMaxRequestBody = 64 * 1024;
constexpr time_t kIdleSeconds = 5;
constexpr time_t kTransferSeconds = 10;

std::optional<std::string_view> header(const httplib::Request& request, const char* name) {
  if (!request.has_header(name)) return std::nullopt;
  // Points into the request, which outlives the answer.
  const auto& value = request.headers.find(name)->second;
  return std::string_view(value);
}

void answer(const Site& site, int port, const httplib::Request& request, httplib::Response& response) {
  const auto found = answerSiteRequest(site.files, port, {.method = request.method,
                                                          .path = request.path,
                                                          .host = header(request, "Host"),
                                                          .fetchSite = header(request, "Sec-Fetch-Site")});
  response.status = found.status;
  if (found.onlyGetAndHead) response.set_header("Allow", "GET, HEAD");
  if (found.isPage) {
    for (const auto& [name, value] : pageHeaders(site.pagePolicy)) response.set_header(std::string(name), std::string(value));
  }
  response.set_content(found.body.data(), found.body.size(), std::string(found.contentType).c_str());
}

}  // namespace

void configureSiteServer(httplib::Server& server, Site site, int port) {
  httplib::Headers everyAnswer;
  for (const auto& [name, value] : headersOnEveryAnswer()) everyAnswer.emplace(name, value);
  server.set_default_headers(std::move(everyAnswer));
  server.set_socket_options([](socket_t sock) { makeListenerExclusive(static_cast<std::intptr_t>(sock)); });
  server.set_payload_max_length(kMaxRequestBody);
  server.set_keep_alive_timeout(kIdleSeconds);
  server.set_read_timeout(kIdleSeconds);
  server.set_write_timeout(kTransferSeconds);
  // The connection closes after each answer, so a request body that is never read (every
  // request is answered before its body) cannot be taken for a further request.
  server.set_keep_alive_max_count(1);
  // Every request is answered here, before the library would read a body or look further.
  server.set_pre_routing_handler([site, port](const httplib::Request& request, httplib::Response& response) {
    answer(site, port, request, response);
    return httplib::Server::HandlerResponse::Handled;
  });
}

std::optional<std::string> serveSite(httplib::Server& server, const SiteAddress& address) {
  if (!server.bind_to_port(address.host, address.port)) {
    return "listen tcp " + address.hostAndPort() + ": bind: " + lastSocketErrorText();
  }
  if (!server.listen_after_bind()) return "accept tcp " + address.hostAndPort() + ": " + lastSocketErrorText();
  return std::nullopt;
}

void runServerTask(const std::string& siteUrl, const SiteAddress& address, httplib::Server& server) {
  logLine("Kastellune startuje na " + siteUrl);
  const auto failure = serveSite(server, address);
  logFatal(failure.value_or("http: Server closed"));
}

}  // namespace plotnix
