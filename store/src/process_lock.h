#pragma once
// An exclusive lock on a file, held for the lifetime of the object: it makes sure only one
// store process serves a repository at a time. The system drops it when the process ends,
// however it ends.
#include <filesystem>

namespace plotnix::store {

class ProcessLock {
 public:
  // Throws std::runtime_error when another process holds the lock or the file cannot be made.
  explicit ProcessLock(const std::filesystem::path& file);
  ~ProcessLock();
  ProcessLock(const ProcessLock&) = delete;
  ProcessLock& operator=(const ProcessLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace plotnix::store
