#pragma once
// Test support: a child process with an environment of our choosing, whose standard error
// is read line by line; it is killed when the object goes.

#include <httplib.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plotnix::testing_support {

class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line of standard error (without its line feed), or nothing by the deadline.
  std::optional<std::string> readErrorLine(std::chrono::milliseconds timeout);
  // Runs to its end; the exit status.
  int wait();

 private:
  pid_t pid_ = -1;
  int errorPipe_ = -1;
  std::string pending_;
};

// The file's content once it exists and is not empty, or nothing by the deadline.
std::optional<std::string> waitForFile(const std::filesystem::path& path, std::chrono::milliseconds timeout);

std::string readFile(const std::filesystem::path& path);

std::vector<std::string> lines(const std::string& text);

// The port of a start line "YYYY/MM/DD HH:MM:SS Kastellune startuje na http://127.0.0.1:PORT/".
std::optional<int> portOfStartLine(const std::string& line);

// GET of a path on 127.0.0.1:port, tried again until the deadline: the start line comes
// just before the server listens.
httplib::Result fetchFromLauncher(int port, const std::string& path, std::chrono::milliseconds timeout);

}  // namespace plotnix::testing_support
