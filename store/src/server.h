#pragma once
// The store as one HTTP service: opens the repository, binds the port and routes every
// address to its handler, behind the Host and Origin checks and the body limits.
#include <httplib.h>

#include <string>

#include "answer_cache.h"
#include "api_limits.h"
#include "contents_api.h"
#include "deadline_server.h"
#include "file_answers.h"
#include "mail_outbox.h"
#include "options.h"
#include "origins.h"
#include "raw_files.h"
#include "repository.h"
#include "test_hooks.h"

namespace plotnix::store {

// How much of a request the store takes.
struct RequestLimits {
  // A file write's body: 100 MB files travel as Base64, a third larger.
  static constexpr std::size_t kFileWriteBytes = 150u * 1024 * 1024;
  // A mail's body: a handful of short template parameters.
  static constexpr std::size_t kMailBytes = 64u * 1024;
  // A test hook's body: one fault.
  static constexpr std::size_t kHookBytes = 64u * 1024;
  // The request line and headers must arrive within this time.
  static constexpr std::chrono::milliseconds kHeaderDeadline{5000};
};

class StoreServer {
 public:
  // Opens (or creates) the repository and binds the port; throws std::runtime_error when
  // either fails.
  explicit StoreServer(const Options& options);

  int port() const { return port_; }
  // http://HOST:PORT, the address the store listens on.
  std::string listen_address() const;

  // Serves until stop() is called; false when serving could not start.
  bool run();
  void stop();

 private:
  void configure_server();
  void add_routes();
  void add_test_hook_routes();
  // Before routing: the Host and Origin checks, no body on requests that take none, and the
  // hosted limits.
  httplib::Server::HandlerResponse screen(const httplib::Request& req, httplib::Response& res);
  // After every answer: the limits' count and headers, the CORS headers and the request log.
  void finish(const httplib::Request& req, httplib::Response& res);
  // Applies an injected fault of the test hooks, if any: true when it answered.
  bool intercepted(const httplib::Request& req, httplib::Response& res);
  httplib::Server::Handler guarded(httplib::Server::Handler handler);
  bool hook_admitted(const httplib::Request& req, httplib::Response& res);
  void add_unknown_routes(const char* pattern, httplib::Server::Handler answer);

  Options options_;
  ApiLimits limits_;  // before the server: its tickets live as long as the answers
  Repository repository_;
  DeadlineServer http_;
  int port_;
  ApiSite site_;
  HostRules hosts_;
  OriginRules origins_;
  AnswerCache cache_;
  ContentsApi api_;
  RawFiles raw_;
  MailOutbox outbox_;
  TestHooks hooks_;
};

}  // namespace plotnix::store
