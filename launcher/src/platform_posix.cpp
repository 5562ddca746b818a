// Linux and macOS implementation of platform.h.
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

extern char** environ;

namespace plotnix {
namespace {

bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string errnoText(int code) { return std::system_category().message(code); }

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
      const auto candidate = folder + "/" + program;
      if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
  }

  bool startProcess(const std::string& program, const std::vector<std::string>& args) override {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      return false;
    }
    // Collect the child's exit status whenever it ends, so it never lingers as a zombie.
    std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
    return true;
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
  std::fflush(stderr);
}

std::string lastSocketErrorText() { return errnoText(errno); }

void makeListenerExclusive(std::intptr_t socketHandle) {
  // Sockets start without sharing; saying so keeps it true whatever a library set before.
  const int off = 0;
  const auto sock = static_cast<int>(socketHandle);
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &off, sizeof off);
#ifdef SO_REUSEPORT
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, &off, sizeof off);
#endif
}
}  // namespace plotnix
