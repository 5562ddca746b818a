#pragma once
// Everything the launcher needs from the operating system, with one implementation for
// Windows (platform_windows.cpp) and one for Linux and macOS (platform_posix.cpp).

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plotnix {

// What a read of a small file found.
struct FileRead {
  enum class State { Absent, Unreadable, Read };
  State state = State::Absent;
  std::string bytes;   // when read: at most the limit and one byte more
  std::string error;   // when unreadable: the system's text
};

// The process services the start-up uses (the app-window choice, the settings' places);
// tests replace it with a fake.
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
  // The folder that holds the running program's executable; nothing when it cannot be told.
  virtual std::optional<std::string> programFolder() const = 0;
  // The value of an environment variable; nothing when it is not set.
  virtual std::optional<std::string> environmentVariable(const std::string& name) const = 0;
  // Reads a file of up to `limit` bytes (one byte more shows that it is larger). Absent only
  // when nothing at all is at the path; a folder, a link to nowhere or a file the user may not
  // read is unreadable.
  virtual FileRead readFile(const std::string& path, std::size_t limit) const = 0;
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
