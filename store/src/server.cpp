#include "server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <iostream>
#include <stdexcept>

#include "cors.h"

namespace plotnix::store {
namespace {

constexpr std::size_t kMaxRequestBytes = 150u * 1024 * 1024;  // 100 MB files travel as Base64
constexpr std::size_t kKeepAliveRequests = 10000;
constexpr time_t kKeepAliveIdleSeconds = 3;  // above the page's 1 s poll, so a poller keeps its connection
constexpr time_t kReadWriteTimeoutSeconds = 30;

const char* const kContentsRoute = R"(^/repos/([^/]+)/([^/]+)/contents/([\s\S]*)$)";
const char* const kBlobRoute = R"(^/repos/([^/]+)/([^/]+)/git/blobs/([^/]*)$)";
const char* const kOtherApiRoute = R"(^/repos/[\s\S]*$)";
const char* const kRawRoute = R"(^/raw/([^/]+)/([^/]+)/([^/]+)/([\s\S]+)$)";
const char* const kAnyRoute = R"([\s\S]*)";

std::string host_for_url(const std::string& host) {
  if (host == "0.0.0.0" || host.empty()) return "127.0.0.1";
  if (host == "::") return "[::1]";
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

void set_socket_options(socket_t sock) {
  int yes = 1;
  // Restarting on the same port works at once; no SO_REUSEPORT, so no other program can
  // bind this port beside us.
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // Accepted connections inherit this: header and body writes go out without waiting.
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

int bind_port(httplib::Server& http, const Options& options) {
  http.set_socket_options(set_socket_options);
  const int port = options.port == 0 ? http.bind_to_any_port(options.host)
                                     : (http.bind_to_port(options.host, options.port) ? options.port : -1);
  if (port < 0)
    throw std::runtime_error("cannot listen on " + options.host + ":" + std::to_string(options.port));
  return port;
}

ApiSite make_site(const Options& options, int port) {
  auto base = options.public_url.empty()
                  ? "http://" + host_for_url(options.host) + ":" + std::to_string(port)
                  : options.public_url;
  return {std::move(base), options.owner, options.name};
}

// Reads the body as bytes whatever its declared type: the library would otherwise parse
// form and multipart bodies itself and cap form bodies at 8 KB.
std::optional<std::string> read_whole_body(const httplib::Request& req,
                                           const httplib::ContentReader& reader) {
  std::string body;
  const auto append = [&body](const char* data, std::size_t length) {
    body.append(data, length);
    return true;
  };
  const bool complete =
      req.is_multipart_form_data()
          ? reader([](const httplib::FormData&) { return true; }, append)
          : reader(append);
  if (!complete) return std::nullopt;
  return body;
}

void answer_not_found(httplib::Response& res, const ApiSite& site) {
  send_error(res, 404, "Not Found", site.documentation_url());
}

}  // namespace

StoreServer::StoreServer(const Options& options)
    : options_(options),
      repository_(options.repo),
      port_(bind_port(http_, options)),
      site_(make_site(options, port_)),
      cache_(repository_, site_, options.inline_limit),
      api_(site_, options.token, repository_, cache_),
      raw_(site_, repository_, cache_),
      outbox_(options.outbox, {options.email_public_key, options.email_service, options.email_template}) {
  configure_server();
  add_routes();
}

std::string StoreServer::listen_address() const {
  return "http://" + host_for_url(options_.host) + ":" + std::to_string(port_);
}

bool StoreServer::run() { return http_.listen_after_bind(); }

void StoreServer::stop() { http_.stop(); }

void StoreServer::configure_server() {
  const auto threads = static_cast<std::size_t>(options_.threads);
  // One worker per open keep-alive connection; the pool bounds how many are served at once.
  http_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  http_.set_payload_max_length(kMaxRequestBytes);
  http_.set_keep_alive_max_count(kKeepAliveRequests);
  http_.set_keep_alive_timeout(kKeepAliveIdleSeconds);
  http_.set_read_timeout(kReadWriteTimeoutSeconds);
  http_.set_write_timeout(kReadWriteTimeoutSeconds);
  http_.set_default_headers(cors_headers());
  http_.set_exception_handler([this](const httplib::Request&, httplib::Response& res,
                                     std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      std::cerr << "plotnix-store: " << e.what() << std::endl;
    } catch (...) {
      std::cerr << "plotnix-store: unknown failure" << std::endl;
    }
    send_error(res, 500, "Internal error", site_.documentation_url());
  });
  if (options_.test_hooks) {
    http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      hooks_.note_arrival(req);
      return httplib::Server::HandlerResponse::Unhandled;
    });
    http_.set_post_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res) { hooks_.note_answer(req, res); });
  }
}

httplib::Server::Handler StoreServer::guarded(httplib::Server::Handler handler) {
  if (!options_.test_hooks) return handler;
  return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    if (!hooks_.intercept(req, res)) handler(req, res);
  };
}

void StoreServer::add_body_route(const std::string& method, const std::string& pattern,
                                 BodyHandler handler) {
  auto with_reader = [this, handler](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader) {
    const auto body = read_whole_body(req, reader);
    if (!body && res.status == 413)
      return send_error(res, 413, "Request too large", site_.documentation_url());
    if (options_.test_hooks && hooks_.intercept(req, res)) return;
    handler(req, body.value_or(std::string()), res);  // no readable body: an empty one
  };
  // Without a body the request comes to the plain handlers instead.
  auto without_body = guarded([handler](const httplib::Request& req, httplib::Response& res) {
    handler(req, req.body, res);
  });
  if (method == "PUT") {
    http_.Put(pattern, with_reader);
    http_.Put(pattern, without_body);
  } else {
    http_.Post(pattern, with_reader);
    http_.Post(pattern, without_body);
  }
}

void StoreServer::add_routes() {
  using Req = const httplib::Request&;
  using Res = httplib::Response&;
  if (options_.test_hooks) add_test_hook_routes();

  http_.Options(kAnyRoute, guarded(answer_preflight));
  http_.Get(kContentsRoute, guarded([this](Req req, Res res) { api_.get_file(req, res); }));
  add_body_route("PUT", kContentsRoute,
                 [this](Req req, const std::string& body, Res res) { api_.put_file(req, body, res); });
  http_.Get(kBlobRoute, guarded([this](Req req, Res res) { api_.get_blob(req, res); }));
  http_.Get(kRawRoute, guarded([this](Req req, Res res) { raw_.get(req, res); }));
  add_body_route("POST", "/api/v1.0/email/send",
                 [this](Req, const std::string& body, Res res) { handle_mail_send(outbox_, body, res); });
  http_.Get("/help", guarded([](Req, Res res) { res.set_content(help_text(), "text/plain; charset=utf-8"); }));

  const auto unknown_api = guarded([this](Req req, Res res) { api_.unknown(req, res); });
  const auto unknown = guarded([this](Req, Res res) { answer_not_found(res, site_); });
  http_.Get(kOtherApiRoute, unknown_api).Put(kOtherApiRoute, unknown_api)
      .Post(kOtherApiRoute, unknown_api).Delete(kOtherApiRoute, unknown_api)
      .Patch(kOtherApiRoute, unknown_api);
  http_.Get(kAnyRoute, unknown).Put(kAnyRoute, unknown).Post(kAnyRoute, unknown)
      .Delete(kAnyRoute, unknown).Patch(kAnyRoute, unknown);
}

void StoreServer::add_test_hook_routes() {
  using Req = const httplib::Request&;
  using Res = httplib::Response&;
  http_.Post("/__test/faults", [this](Req req, Res res) {
    auto parsed = parse_fault(req.body);
    if (!parsed.fault) return send_json(res, 400, OrderedJson{{"message", parsed.error}});
    hooks_.add_fault(std::move(*parsed.fault));
    res.status = 204;
  });
  http_.Get("/__test/requests", [this](Req, Res res) {
    set_body(res, hooks_.requests().dump(), kJsonType);
  });
  http_.Get("/__test/outbox", [this](Req, Res res) {
    set_body(res, nlohmann::ordered_json(outbox_.entries()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), kJsonType);
  });
  http_.Post("/__test/reset", [this](Req, Res res) {
    hooks_.reset();
    outbox_.clear();
    res.status = 204;
  });
}

}  // namespace plotnix::store
