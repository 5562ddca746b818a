#pragma once
// The store as one HTTP service: opens the repository, binds the port and routes every
// address to its handler.
#include <httplib.h>

#include <string>

#include "answer_cache.h"
#include "contents_api.h"
#include "file_answers.h"
#include "mail_outbox.h"
#include "options.h"
#include "raw_files.h"
#include "repository.h"
#include "test_hooks.h"

namespace plotnix::store {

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
  using BodyHandler =
      std::function<void(const httplib::Request&, const std::string& body, httplib::Response&)>;
  httplib::Server::Handler guarded(httplib::Server::Handler handler);
  // Registers a handler that takes the request body whole, whatever its declared type.
  void add_body_route(const std::string& method, const std::string& pattern, BodyHandler handler);

  Options options_;
  Repository repository_;
  httplib::Server http_;
  int port_;
  ApiSite site_;
  AnswerCache cache_;
  ContentsApi api_;
  RawFiles raw_;
  MailOutbox outbox_;
  TestHooks hooks_;
};

}  // namespace plotnix::store
