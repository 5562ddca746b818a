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
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int errorPipe_ = -1;
  std::string pending_;
};

// The peak resident memory of a running process (VmHWM), in KiB; 0 when it cannot be read.
long peakMemoryKiB(pid_t pid);

// True while the process exists and has not ended (a process that ended and was not waited
// for yet counts as ended).
bool processRunning(pid_t pid);

// True once the process's main thread is blocked in a futex wait, as a thread join waits (the
// launcher's main thread does so once its start-up is done), checked every 10 ms; false when
// the process ends or the deadline passes first.
bool waitForMainThreadInFutexWait(pid_t pid, std::chrono::milliseconds timeout);

// One answer read from a raw connection.
struct RawAnswer {
  int status = 0;
  std::string head;  // status line and headers, each ending in CR LF, without the blank line
  std::string body;

  // The value of the first header of that name (compared ignoring case), if there is one.
  std::optional<std::string> header(const std::string& name) const;
};

// A TCP connection to 127.0.0.1:port for requests no HTTP client would send: bytes go out as
// they are, and answers are read one at a time, so what the server does with the connection
// after an answer can be seen.
class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Sends all of the bytes; false once the server has closed or reset the connection.
  bool send(const std::string& bytes);
  // The next answer; its body is read by Content-Length unless the request was a HEAD.
  // Nothing when the connection ends or the deadline passes first.
  std::optional<RawAnswer> readAnswer(std::chrono::milliseconds timeout, bool toHead = false);
  // True when the server ends the connection before the deadline without sending more.
  bool closedByServer(std::chrono::milliseconds timeout);

 private:
  // Reads more bytes into pending_; false at the end of the connection or the deadline.
  bool receive(std::chrono::steady_clock::time_point deadline);

  int sock_ = -1;
  std::string pending_;
  bool ended_ = false;
};

// The file's content once it exists and is not empty, or nothing by the deadline.
std::optional<std::string> waitForFile(const std::filesystem::path& path, std::chrono::milliseconds timeout);

std::string readFile(const std::filesystem::path& path);

std::vector<std::string> lines(const std::string& text);

// The port of a start line "YYYY/MM/DD HH:MM:SS Kastellune startuje na http://127.0.0.1:PORT/".
std::optional<int> portOfStartLine(const std::string& line);

// The usual port named by a line "YYYY/MM/DD HH:MM:SS Port USUAL is taken (...), using port
// PORT instead", which comes before the start line when that port is held.
std::optional<int> takenPortOfFallbackLine(const std::string& line);

// The launcher's standard error up to its start line.
struct StartLog {
  std::optional<int> port;           // from the start line; nothing when none came in time
  std::vector<std::string> earlier;  // the lines before it (settings refused, port taken)
};
StartLog readStartLog(ChildProcess& launcher, std::chrono::milliseconds timeout);

// The port of the launcher's start line, read from its standard error; the lines before it
// (its usual port held by anything else on this machine, settings refused) are skipped.
std::optional<int> readStartPort(ChildProcess& launcher, std::chrono::milliseconds timeout);

// Settings for a local store on port 47615 (which no test starts), as a config.json holds them.
std::string testSettingsJson();

// A copy of the launcher executable in a fresh folder of its own under `folder`, with a
// config.json holding `configJson` beside it (none when nothing is given): tests never depend
// on a config.json that someone left beside the built executable. Its path.
std::filesystem::path launcherCopy(const std::filesystem::path& executable, const std::filesystem::path& folder,
                                   const std::optional<std::string>& configJson);

// The text of the page's settings block, and the page without it.
struct SplitPage {
  std::string settingsText;
  std::string rest;
};
std::optional<SplitPage> splitAtSettingsBlock(const std::string& page);

// GET of a path on 127.0.0.1:port, tried again until the deadline: the start line comes
// just before the server listens.
httplib::Result fetchFromLauncher(int port, const std::string& path, std::chrono::milliseconds timeout);

}  // namespace plotnix::testing_support
