// Linux and macOS implementation of platform.h.
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform.h"

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

// Handed to posix_spawn, so the child receives this process's environment.
extern char** environ;

namespace plotnix {
namespace {

// Needs both a regular file and execute permission; a folder or a non-executable file on PATH is
// passed over.
bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string errnoText(int code) { return std::system_category().message(code); }

std::optional<std::string> executablePath() {
#ifdef __APPLE__
  // The first call, with size 0, fails but stores the buffer size the path needs.
  std::uint32_t size = 0;
  ::_NSGetExecutablePath(nullptr, &size);
  std::string path(size, '\0');
  if (::_NSGetExecutablePath(path.data(), &size) != 0) return std::nullopt;
  // Trims everything after the terminating NUL, in case the buffer was larger than the path.
  path.resize(std::strlen(path.c_str()));
  return path;
#else
  std::string path(4096, '\0');
  // readlink writes no terminating NUL. A length that fills the whole buffer may be cut short, so
  // it counts as not found.
  const auto length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return std::nullopt;
  path.resize(static_cast<std::size_t>(length));
  return path;
#endif
}

FileRead unreadable(int code) { return {FileRead::State::Unreadable, {}, errnoText(code)}; }

// Closes the descriptor when it goes.
struct Descriptor {
  int fd;
  ~Descriptor() { if (fd >= 0) ::close(fd); }
};

class PosixSystem final : public System {
 public:
  bool fileExists(const std::string& path) const override {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
  }

  std::optional<std::string> findOnPath(const std::string& program) const override {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::istringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
      // An empty entry would mean the working folder, which is not a place to run programs from.
      if (folder.empty() || folder.front() != '/') continue;
      // For example, "/usr/bin" and "xdg-open" give "/usr/bin/xdg-open". Entries not starting with
      // '/' are skipped as well as empty ones.
      const auto candidate = folder + "/" + program;
      if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
  }

  bool startProcess(const std::string& program, const std::vector<std::string>& args) override {
    std::vector<char*> argv;
    // argv[0] is the full resolved path, not the bare name.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn returns an error number instead of setting errno; any nonzero result means no
    // child exists.
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      return false;
    }
    // Collect the child's exit status whenever it ends, so it never lingers as a zombie.
    std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
    return true;
  }

  std::optional<std::string> programFolder() const override {
    const auto path = executablePath();
    if (!path) return std::nullopt;
    const auto slash = path->rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    // A program directly in the root, such as "/prog", has its slash at 0 and gets "/", not an
    // empty folder.
    return path->substr(0, slash == 0 ? 1 : slash);
  }

  std::optional<std::string> environmentVariable(const std::string& name) const override {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  FileRead readFile(const std::string& path, std::size_t limit) const override {
    // Not blocking: a named pipe at the path must not hold the start-up.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) {
      const int code = errno;
      struct stat link {};
      // A failed open counts as Absent only when lstat also finds nothing. A link to nowhere
      // exists for lstat, so it is reported as unreadable.
      if ((code == ENOENT || code == ENOTDIR) && ::lstat(path.c_str(), &link) != 0) return {};
      return unreadable(code);
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return unreadable(errno);
    // A folder reports EISDIR's text; any other non-regular file, such as a pipe or a device,
    // reports EINVAL's.
    if (!S_ISREG(info.st_mode)) return unreadable(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    FileRead read{FileRead::State::Read, {}, {}};
    // One byte past the limit. With limit 4096 a read can fill 4097 bytes, and that size alone
    // tells the caller the file is too large.
    read.bytes.resize(limit + 1);
    std::size_t filled = 0;
    while (filled < read.bytes.size()) {
      const auto n = ::read(file.fd, read.bytes.data() + filled, read.bytes.size() - filled);
      // A read interrupted by a signal is retried instead of being reported as an error.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return unreadable(errno);
      if (n == 0) break;
      filled += static_cast<std::size_t>(n);
    }
    read.bytes.resize(filled);
    return read;
  }
};

}  // namespace

std::unique_ptr<System> makeNativeSystem() { return std::make_unique<PosixSystem>(); }

std::tm localTime(std::time_t when) {
  std::tm calendar{};
  ::localtime_r(&when, &calendar);
  return calendar;
}

void writeStandardError(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  // The flush matters because logFatal ends with _Exit, which does not flush stdio buffers.
  std::fflush(stderr);
}

// Reads errno, so it must run before any other call can change it.
std::string lastSocketErrorText() { return errnoText(errno); }

void makeListenerExclusive(std::intptr_t socketHandle) {
  // Sockets start without sharing; saying so keeps it true whatever a library set before.
  const int off = 0;
  // On POSIX the handle is a plain file descriptor, so narrowing it back to int loses nothing.
  const auto sock = static_cast<int>(socketHandle);
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &off, sizeof off);
#ifdef SO_REUSEPORT
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, &off, sizeof off);
#endif
}
}  // namespace plotnix
