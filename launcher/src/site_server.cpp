#include "site_server.h"

#include <chrono>

#include "log.h"
#include "platform.h"
#include "site_answer.h"

namespace plotnix {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxRequestBody = 64 * 1024;
// A request's line and headers arrive in one go from any browser; a client that dribbles
// them holds a worker thread for at most this long.
constexpr time_t kHeadersSeconds = 3;
constexpr time_t kIdleSeconds = 5;
constexpr time_t kWriteSeconds = 10;
constexpr size_t kRequestsPerConnection = 1000;
// All started at once: a pool that grows on demand can leave a new connection waiting
// behind kept-alive ones while it believes a thread is free.
constexpr size_t kWorkerThreads = 32;
// How often an idle connection looks whether its thread is needed elsewhere.
constexpr time_t kIdlePollMicroseconds = 10'000;

// Set on the worker thread that writes an answer, read by the same thread's connection loop.
thread_local bool closeAfterAnswer = false;

std::optional<std::string_view> header(const httplib::Request& request, const char* name) {
  if (!request.has_header(name)) return std::nullopt;
  // Points into the request, which outlives the answer.
  const auto& value = request.headers.find(name)->second;
  return std::string_view(value);
}

// Any request that announces a body, whatever its length says: such a body is never read,
// so nothing after it on the connection can be trusted to be a request.
bool announcesBody(const httplib::Request& request) {
  return request.has_header("Transfer-Encoding") ||
         (request.has_header("Content-Length") && request.get_header_value("Content-Length") != "0");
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

// Runs on every answer the library writes, its own refusals included: after a refusal or a
// request with a body the connection closes, and the answer says so.
void markClosing(const httplib::Request& request, httplib::Response& response) {
  closeAfterAnswer = response.status >= 400 || announcesBody(request);
  if (closeAfterAnswer && response.get_header_value("Connection") != "close") {
    response.headers.erase("Keep-Alive");
    response.set_header("Connection", "close");
  }
}

}  // namespace

SiteServer::SiteServer(Site site, int port) {
  // The library takes ownership of the pool it is given.
  new_task_queue = [this] { return new WorkerPool(waiting_, kWorkerThreads, kWorkerThreads); };
  httplib::Headers everyAnswer;
  for (const auto& [name, value] : headersOnEveryAnswer()) everyAnswer.emplace(name, value);
  set_default_headers(std::move(everyAnswer));
  // Replaces the library's default, which shares the port (SO_REUSEPORT / SO_REUSEADDR).
  set_socket_options([](socket_t sock) { makeListenerExclusive(static_cast<std::intptr_t>(sock)); });
  set_tcp_nodelay(true);
  set_payload_max_length(kMaxRequestBody);
  set_keep_alive_timeout(kIdleSeconds);
  set_keep_alive_max_count(kRequestsPerConnection);
  set_read_timeout(kHeadersSeconds);
  set_write_timeout(kWriteSeconds);
  // Every request is answered here, before the library would read a body or look further.
  set_pre_routing_handler([site, port](const httplib::Request& request, httplib::Response& response) {
    answer(site, port, request, response);
    return httplib::Server::HandlerResponse::Handled;
  });
  set_post_routing_handler(markClosing);
}

// The library's connection loop, with a deadline for each request's headers and an idle
// wait between requests that gives the thread up when it is needed elsewhere.
bool SiteServer::process_and_close_socket(socket_t sock) {
  for (size_t count = 0; count < kRequestsPerConnection; ++count) {
    const auto isFirst = count == 0;
    if (!isFirst && !nextRequestArrives(sock)) {
      // Every answer was delivered and nothing came after it: nothing to drain.
      httplib::detail::shutdown_socket(sock);
      httplib::detail::close_socket(sock);
      return true;
    }
    if (!serveRequest(sock, isFirst, count + 1 == kRequestsPerConnection)) break;
  }
  httplib::detail::drain_and_close_socket(sock);
  return true;
}

// The headers' deadline counts from the connection's acceptance for its first request (time
// spent waiting for a thread included, so a crowd of slow clients ahead of it cannot hold a
// request back for longer) and from the first byte for a later one.
bool SiteServer::serveRequest(socket_t sock, bool isFirst, bool isLast) {
  const auto start = isFirst ? WorkerPool::currentJobQueuedAt() : Clock::now();
  httplib::detail::SocketStream stream(sock, kHeadersSeconds, 0, kWriteSeconds, 0, kHeadersSeconds * 1000, start);
  if (!isFirst) stream.set_readable_hint();
  // While another connection waits for a thread, this answer is the connection's last.
  isLast = isLast || waiting_ > 0;
  auto closed = false;
  closeAfterAnswer = false;
  const auto answered = process_request(stream, {}, 0, {}, 0, isLast, closed, nullptr);
  // Bytes read past the request are the start of a pipelined one, which the next request's
  // stream would not see: close instead, and the client sends it again.
  size_t readAhead = 0;
  stream.buffered_data(readAhead);
  return answered && !isLast && !closed && !closeAfterAnswer && readAhead == 0;
}

bool SiteServer::nextRequestArrives(socket_t sock) const {
  const auto idleEnd = Clock::now() + std::chrono::seconds(kIdleSeconds);
  for (;;) {
    const auto ready = httplib::detail::select_read(sock, 0, waiting_ > 0 ? 0 : kIdlePollMicroseconds);
    if (ready != 0) return ready > 0;
    if (waiting_ > 0 || svr_sock_ == INVALID_SOCKET || Clock::now() >= idleEnd) return false;
  }
}

std::optional<std::string> serveSite(SiteServer& server, const SiteAddress& address) {
  if (!server.bind_to_port(address.host, address.port)) {
    return "listen tcp " + address.hostAndPort() + ": bind: " + lastSocketErrorText();
  }
  if (!server.listen_after_bind()) return "accept tcp " + address.hostAndPort() + ": " + lastSocketErrorText();
  return std::nullopt;
}

void runServerTask(const std::string& siteUrl, const SiteAddress& address, SiteServer& server) {
  logLine("Kastellune startuje na " + siteUrl);
  const auto failure = serveSite(server, address);
  logFatal(failure.value_or("http: Server closed"));
}

}  // namespace plotnix
