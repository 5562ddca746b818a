/*
 * Wraps the library's thread pool. Each job raises the shared waiting count when it is handed over
 * and lowers it when a thread starts it, and it records on that thread when it was handed over.
 */
#include "worker_pool.h"

#include <utility>

namespace plotnix {
namespace {

thread_local std::chrono::steady_clock::time_point jobQueuedAt;

}  // namespace

WorkerPool::WorkerPool(WaitingCount& waiting, std::size_t baseThreads, std::size_t maxThreads)
    : waiting_(waiting), pool_(baseThreads, maxThreads) {}

bool WorkerPool::enqueue(std::function<void()> job) {
  ++waiting_;
  const bool queued = pool_.enqueue([this, job = std::move(job), queuedAt = std::chrono::steady_clock::now()] {
    --waiting_;
    jobQueuedAt = queuedAt;
    job();
  });
  // A refused job never runs, so its increment is undone here.
  if (!queued) --waiting_;
  return queued;
}

void WorkerPool::shutdown() { pool_.shutdown(); }

std::chrono::steady_clock::time_point WorkerPool::currentJobQueuedAt() { return jobQueuedAt; }

}  // namespace plotnix
