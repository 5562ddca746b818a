#pragma once
// The threads that serve the site's connections: the HTTP library's pool, counting the
// connections that wait for a thread, so that a connection that sits idle between requests
// can give its thread up to them, and keeping the time each connection was handed over, so
// that time spent waiting for a thread counts against its deadlines.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>

namespace plotnix {

class WorkerPool final : public httplib::TaskQueue {
 public:
  // Connections handed to a pool and not yet taken by one of its threads.
  using WaitingCount = std::atomic<std::size_t>;

  WorkerPool(WaitingCount& waiting, std::size_t baseThreads, std::size_t maxThreads);

  bool enqueue(std::function<void()> job) override;
  void shutdown() override;

  // When the job that runs on the calling thread was handed to the pool (the library hands
  // each connection over as soon as it is accepted).
  static std::chrono::steady_clock::time_point currentJobQueuedAt();

 private:
  WaitingCount& waiting_;
  httplib::ThreadPool pool_;
};

}  // namespace plotnix
