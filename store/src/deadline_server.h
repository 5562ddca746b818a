#pragma once
// An HTTP server whose clients must send each request's headers within a deadline. Every
// connection holds a worker thread while its request is read, and connections beyond the
// workers wait in arrival order; without a deadline a few clients that trickle their headers
// (a line every few seconds) would hold every worker and keep everyone else waiting.
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>

namespace plotnix::store {

class DeadlineServer final : public httplib::Server {
 public:
  // `threads` workers; a request's headers are due `header_deadline` after its connection was
  // accepted (the first request) or after its first byte arrived (later ones on the connection).
  DeadlineServer(std::size_t threads, std::chrono::milliseconds header_deadline);

  // Called with each request once its headers are read, before routing.
  void set_request_setup(std::function<void(httplib::Request&)> setup);

 private:
  bool process_and_close_socket(socket_t sock) override;

  const std::chrono::milliseconds header_deadline_;
  std::function<void(httplib::Request&)> setup_;
};

}  // namespace plotnix::store
