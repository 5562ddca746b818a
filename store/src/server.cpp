/*
 * Builds the store's HTTP service on the library's server: the constructor binds the port and
 * wires the components, configure_server sets timeouts and hooks, and add_routes registers the
 * handlers. Each request first goes through screen, which may refuse it outright; a request it
 * passes goes to the first matching handler, and finish then adds the limits' headers and the CORS
 * headers and logs the answer for the test hooks. When test hooks are enabled, guarded and
 * intercepted let injected faults answer in a handler's place, and every hook route checks the
 * token.
 */
#include "server.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "auth.h"
#include "cors.h"
#include "request_body.h"

namespace plotnix::store {
namespace {

constexpr std::size_t kKeepAliveRequests = 10000;
constexpr time_t kKeepAliveIdleSeconds = 3;  // above the page's 1 s poll, so a poller keeps its connection
constexpr time_t kReadWriteTimeoutSeconds = 30;
// How many sent mails the outbox keeps for GET /__test/outbox; the constructor passes 0 instead
// when test hooks are off.
constexpr std::size_t kMailsKeptForHooks = 100;

// "/contents" and "/contents/" both name the root folder.
const char* const kContentsRoute = R"(^/repos/([^/]+)/([^/]+)/contents(?:/([\s\S]*))?$)";
// The blob id may be empty, so a request for /git/blobs/ still reaches the blob handler.
const char* const kBlobRoute = R"(^/repos/([^/]+)/([^/]+)/git/blobs/([^/]*)$)";
// Any other /repos/ address; it is added after the contents and blob routes, so it catches only
// what they do not match.
const char* const kOtherApiRoute = R"(^/repos/[\s\S]*$)";
// Three single-segment names, then a rest that may hold slashes.
const char* const kRawRoute = R"(^/raw/([^/]+)/([^/]+)/([^/]+)/([\s\S]+)$)";
const char* const kMailRoute = "/api/v1.0/email/send";
// Matches every path; it is used for OPTIONS preflights and, registered last, for the 404
// fallback.
const char* const kAnyRoute = R"([\s\S]*)";

using Req = const httplib::Request&;
using Res = httplib::Response&;
using Reader = const httplib::ContentReader&;

void set_socket_options(socket_t sock) {
  int yes = 1;
  // Restarting on the same port works at once. The library's default would add SO_REUSEPORT,
  // which lets another program bind this port beside us.
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

int bind_port(httplib::Server& http, const Options& options) {
  http.set_socket_options(set_socket_options);
  // Port 0 asks the library for any free port and takes the one it reports, or -1 on failure;
  // otherwise a successful bind keeps the requested port.
  const int port = options.port == 0 ? http.bind_to_any_port(options.host)
                                     : (http.bind_to_port(options.host, options.port) ? options.port : -1);
  // The library reports a failed bind only as false; errno still says why.
  if (port < 0)
    throw std::runtime_error("cannot listen on " + options.host + ":" + std::to_string(options.port) +
                             ": " + std::strerror(errno));
  return port;
}

// A configured public URL replaces the listening address as the site's base address.
ApiSite make_site(const Options& options, int port) {
  auto base = options.public_url.empty()
                  ? "http://" + host_for_url(options.host) + ":" + std::to_string(port)
                  : options.public_url;
  return {std::move(base), options.owner, options.name};
}

// Clients on other machines reach a store with a public address from their own loopback
// pages, another site; so may the pages of origins named on the command line.
bool serves_other_sites(const Options& options) {
  return !options.public_url.empty() || !options.allowed_origins.empty();
}

// A Transfer-Encoding header or a Content-Length above 0 counts as a body; without a
// Content-Length header the value read is 0.
bool has_body(const httplib::Request& req) {
  return req.has_header("Transfer-Encoding") || req.get_header_value_u64("Content-Length") > 0;
}

bool takes_no_body(const std::string& method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

void send_text(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  set_body(res, text, "text/plain; charset=utf-8");
}

}  // namespace

// Members are built in their declaration order, which this list follows: the port is bound before
// site_ is made from it, and the repository and cache exist before the handlers that use them. A
// failed bind throws from the initializer list, so no routes are ever added.
StoreServer::StoreServer(const Options& options)
    : options_(options),
      limits_(options.limits, options.token),
      repository_(options.repo),
      http_(static_cast<std::size_t>(options.threads), RequestLimits::kHeaderDeadline),
      port_(bind_port(http_, options)),
      site_(make_site(options, port_)),
      hosts_(options.host, port_, options.public_url),
      origins_(options.allowed_origins),
      cache_(repository_, site_, options.inline_limit),
      api_(site_, options.token, repository_, cache_),
      raw_(site_, repository_, cache_, serves_other_sites(options)),
      outbox_(options.outbox, {options.email_public_key, options.email_service, options.email_template},
              options.test_hooks ? kMailsKeptForHooks : 0) {
  configure_server();
  add_routes();
}

std::string StoreServer::listen_address() const {
  return "http://" + host_for_url(options_.host) + ":" + std::to_string(port_);
}

// Serves on the socket bound in the constructor instead of binding again, and blocks until stop()
// is called.
bool StoreServer::run() { return http_.listen_after_bind(); }

void StoreServer::stop() { http_.stop(); }

void StoreServer::configure_server() {
  // The largest body any route takes; each route counts against its own, smaller limit.
  http_.set_payload_max_length(RequestLimits::kFileWriteBytes);
  http_.set_keep_alive_max_count(kKeepAliveRequests);
  http_.set_keep_alive_timeout(kKeepAliveIdleSeconds);
  http_.set_read_timeout(kReadWriteTimeoutSeconds);
  http_.set_write_timeout(kReadWriteTimeoutSeconds);
  // Header and body writes go out without waiting for more.
  http_.set_tcp_nodelay(true);
  // Catches whatever a handler throws, writes its text to stderr and answers 500 with the
  // documentation link.
  http_.set_exception_handler([this](Req, Res res, std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      std::cerr << "plotnix-store: " << e.what() << std::endl;
    } catch (...) {
      std::cerr << "plotnix-store: unknown failure" << std::endl;
    }
    send_error(res, 500, "Internal error", site_.documentation_url());
  });
  // Byte ranges mean something for raw files only; every other answer is sent whole.
  http_.set_request_setup([](httplib::Request& req) {
    // rfind from position 0 matches only at the start, so this is a prefix test. Clearing the
    // parsed ranges makes the library send these answers whole instead of as partial content.
    if (req.path.rfind("/raw/", 0) != 0) req.ranges.clear();
  });
  http_.set_pre_routing_handler([this](Req req, Res res) { return screen(req, res); });
  http_.set_post_routing_handler([this](Req req, Res res) { finish(req, res); });
}

// The checks run in a fixed order: Host, then Origin when present, then no body on GET, HEAD and
// OPTIONS, then the hosted limits; the first that fails writes the answer. Handled stops the
// request here; Unhandled passes it on to routing.
httplib::Server::HandlerResponse StoreServer::screen(Req req, Res res) {
  if (options_.test_hooks) hooks_.note_arrival(req);
  // Every refusal here is answered before a byte of the body is read, and closes the connection.
  if (!hosts_.allows(req.get_header_value("Host"))) {
    send_error(res, 403, "Host not allowed", site_.documentation_url());
  } else if (req.has_header("Origin") && !origins_.allows(req.get_header_value("Origin"))) {
    send_error(res, 403, "Origin not allowed", site_.documentation_url());
  } else if (takes_no_body(req.method) && has_body(req)) {
    send_error(res, 400, req.method + " requests carry no body", site_.documentation_url());
  } else if (!limits_.refuse(req, res, site_.documentation_url())) {
    return httplib::Server::HandlerResponse::Unhandled;
  }
  return httplib::Server::HandlerResponse::Handled;
}

void StoreServer::finish(Req req, Res res) {
  limits_.finish(res);
  add_cors_headers(req, res, origins_);
  // ApiLimits::refused(res) tells the request log whether this answer is a limit's refusal.
  if (options_.test_hooks) hooks_.note_answer(req, res, ApiLimits::refused(res));
}

bool StoreServer::intercepted(Req req, Res res) {
  return options_.test_hooks && hooks_.intercept(req, res);
}

// Wraps a handler so that an injected fault, when one matches, answers in its place; with test
// hooks off the handler always runs.
httplib::Server::Handler StoreServer::guarded(httplib::Server::Handler handler) {
  return [this, handler = std::move(handler)](Req req, Res res) {
    if (!intercepted(req, res)) handler(req, res);
  };
}

// GET takes the plain handler; PUT, POST, PATCH and DELETE are registered with a content reader
// that is never called, so the library hands over the request without reading its body.
void StoreServer::add_unknown_routes(const char* pattern, httplib::Server::Handler answer) {
  const auto handler = guarded(std::move(answer));
  // Answered without reading the body; the refusal closes the connection.
  const auto unread = [handler](Req req, Res res, Reader) { handler(req, res); };
  http_.Get(pattern, handler).Put(pattern, unread).Post(pattern, unread)
      .Patch(pattern, unread).Delete(pattern, unread);
}

// The library tries routes in the order they are added, so the test hook routes come first and the
// two catch-all groups come last, the /repos/ group before the one for any path.
void StoreServer::add_routes() {
  if (options_.test_hooks) add_test_hook_routes();

  // Every OPTIONS request is taken as a CORS preflight, whatever its path.
  http_.Options(kAnyRoute, guarded([this](Req req, Res res) { answer_preflight(req, res, origins_); }));
  http_.Get(kContentsRoute, guarded([this](Req req, Res res) { api_.get_contents(req, res); }));
  // Not guarded: the write is admitted and its body read before a fault is looked for, so an
  // injected fault answers only after the body has been taken in full.
  http_.Put(kContentsRoute, [this](Req req, Res res, Reader reader) {
    if (!api_.admit_write(req, res)) return;  // token, names and path before the body
    auto body = read_body(req, reader, RequestLimits::kFileWriteBytes);
    if (!body.bytes) return send_error(res, body.status, body.reason, site_.documentation_url());
    if (intercepted(req, res)) return;
    api_.put_file(req, std::move(*body.bytes), res);
  });
  http_.Get(kBlobRoute, guarded([this](Req req, Res res) { api_.get_blob(req, res); }));
  http_.Get(kRawRoute, guarded([this](Req req, Res res) { raw_.get(req, res); }));
  // A mail refusal is sent as plain text rather than the API's JSON error; reading the body is the
  // first step of this handler.
  http_.Post(kMailRoute, [this](Req req, Res res, Reader reader) {
    const auto body = read_body(req, reader, RequestLimits::kMailBytes);
    if (!body.bytes) return send_text(res, body.status, body.reason);
    if (intercepted(req, res)) return;
    handle_mail_send(outbox_, *body.bytes, res);
  });
  http_.Get("/help", guarded([](Req, Res res) { send_text(res, 200, help_text()); }));

  add_unknown_routes(kOtherApiRoute, [this](Req req, Res res) { api_.unknown(req, res); });
  add_unknown_routes(kAnyRoute, [this](Req, Res res) {
    send_error(res, 404, "Not Found", site_.documentation_url());
  });
}

bool StoreServer::hook_admitted(Req req, Res res) {
  if (is_authorized(req.get_header_value("Authorization"), options_.token)) return true;
  send_error(res, 401, "Bad credentials", site_.documentation_url());
  return false;
}

// These routes are not guarded, so injected faults never apply to them, and each one checks the
// token before reading any body.
void StoreServer::add_test_hook_routes() {
  http_.Post("/__test/faults", [this](Req req, Res res, Reader reader) {
    if (!hook_admitted(req, res)) return;
    const auto body = read_body(req, reader, RequestLimits::kHookBytes);
    if (!body.bytes) return send_error(res, body.status, body.reason, site_.documentation_url());
    auto parsed = parse_fault(*body.bytes);
    if (!parsed.fault) return send_json(res, 400, OrderedJson{{"message", parsed.error}});
    hooks_.add_fault(std::move(*parsed.fault));
    // 204: the fault is queued and there is nothing to send back.
    res.status = 204;
  });
  http_.Get("/__test/requests", [this](Req req, Res res) {
    if (hook_admitted(req, res)) set_body(res, hooks_.requests().dump(), kJsonType);
  });
  http_.Get("/__test/limits", [this](Req req, Res res) {
    if (hook_admitted(req, res)) set_body(res, limits_.report().dump(), kJsonType);
  });
  http_.Get("/__test/outbox", [this](Req req, Res res) {
    if (hook_admitted(req, res)) set_body(res, to_json_text(OrderedJson(outbox_.entries())), kJsonType);
  });
  // The body is still read under the hook limit and refused when too large; after that the faults
  // and log, the outbox and the limit counters are all cleared.
  http_.Post("/__test/reset", [this](Req req, Res res, Reader reader) {
    if (!hook_admitted(req, res)) return;
    const auto body = read_body(req, reader, RequestLimits::kHookBytes);  // any body is ignored
    if (!body.bytes) return send_error(res, body.status, body.reason, site_.documentation_url());
    hooks_.reset();
    outbox_.clear();
    limits_.reset_counters();
    res.status = 204;
  });
}

}  // namespace plotnix::store
