/*
 * Holds an exclusive flock on a file for the object's lifetime, opening the file and creating it
 * with owner-only permissions if needed. The constructor throws when the lock is held elsewhere or
 * the file cannot be opened; the destructor closes the descriptor.
 */
#include "process_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace plotnix::store {

ProcessLock::ProcessLock(const std::filesystem::path& file) {
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0)
    throw std::runtime_error("cannot create " + file.string() + ": " + std::strerror(errno));
  // LOCK_NB makes a second store fail at once instead of waiting for the first one to exit.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // Saved before close, which can overwrite errno.
    const int error = errno;
    ::close(fd_);
    throw std::runtime_error(error == EWOULDBLOCK
                                 ? "another store process serves this repository (" + file.string() + ")"
                                 : "cannot lock " + file.string() + ": " + std::strerror(error));
  }
}

ProcessLock::~ProcessLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace plotnix::store
