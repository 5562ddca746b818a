#pragma once
// Everything the launcher needs from the operating system, with one implementation for
// Windows (platform_windows.cpp) and one for Linux and macOS (platform_posix.cpp).

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plotnix {

// The process services the app-window choice uses; tests replace it with a fake.
class System {
 public:
  virtual ~System() = default;
  // True when a file-status query on the path succeeds.
  virtual bool fileExists(const std::string& path) const = 0;
  // The full path of the program on the executable search path (PATH), if there is one.
  virtual std::optional<std::string> findOnPath(const std::string& program) const = 0;
  // Starts the program with these arguments (no shell, nothing inherited but the
  // environment) and does not wait for it. False when it could not be started.
  virtual bool startProcess(const std::string& program, const std::vector<std::string>& args) = 0;
};

std::unique_ptr<System> makeNativeSystem();

// The calendar time of the machine's time zone.
std::tm localTime(std::time_t when);

// Writes the bytes to standard error as they are (no line-end translation) and flushes.
void writeStandardError(std::string_view bytes);

// The text of the last failed socket call of this thread.
std::string lastSocketErrorText();

// Sets the options every listening socket of the launcher gets: no address or port
// sharing, so no other program can bind the port while the launcher holds it.
void makeListenerExclusive(std::intptr_t socketHandle);

// Opens an exclusive listener on 127.0.0.1 at the port (0: one the system chooses), reads
// the port it got and closes it again.
struct ProbedPort {
  int port = 0;
  std::string error;  // empty on success
};
ProbedPort probeLoopbackPort(int port);
inline ProbedPort probeFreeLoopbackPort() { return probeLoopbackPort(0); }

}  // namespace plotnix
