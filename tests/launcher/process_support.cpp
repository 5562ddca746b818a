/*
 * Helpers shared by the process tests. ChildProcess starts a program with its standard error on a
 * pipe and reads that output line by line. RawConnection speaks raw HTTP/1.1 over loopback, so
 * tests can send malformed or split requests and see exactly when the server closes. Both keep
 * received bytes in pending_, so a read that overshoots one line or answer leaves the rest for the
 * next call. Readers of /proc report peak memory, process state and the current system call, and
 * regexes pick the port out of the launcher's start and fallback log lines.
 */
#include "process_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace plotnix::testing_support {
namespace {

// The pointers borrow from texts and stay valid only while texts is unchanged; the trailing null
// ends the list, as posix_spawn expects.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (const auto& text : texts) result.push_back(const_cast<char*>(text.c_str()));
  result.push_back(nullptr);
  return result;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // The child's standard input is /dev/null, so it never waits on the test's input.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // A process group of its own, so that everything it starts can be ended with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child's own pid its group id, which the destructor's kill(-pid_) relies on.
  posix_spawnattr_setpgroup(&attributes, 0);
  auto args = pointers(argv);
  auto env = pointers(environment);
  // The child sees only the given environment. posix_spawn does no PATH search, so argv's first
  // entry must be a path to the file.
  const int failed = ::posix_spawn(&pid_, argv.front().c_str(), &actions, &attributes, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(fds[1]);
  // The parent's write end is closed just above, so read sees end of file once no child process
  // holds the pipe any more.
  errorPipe_ = fds[0];
  if (failed != 0) throw std::runtime_error("cannot start " + argv.front());
}

// Kills the child's whole process group and then reaps the child; after wait(), pid_ is -1 and
// nothing is killed.
ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (errorPipe_ >= 0) ::close(errorPipe_);
}

// Returns only complete lines, without their '\n'; bytes after the last newline stay in pending_.
// It gives up at the deadline, at end of file or on a read error, even when a partial line is
// buffered.
std::optional<std::string> ChildProcess::readErrorLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (const auto end = pending_.find('\n'); end != std::string::npos) {
      auto line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd watch{errorPipe_, POLLIN, 0};
    // A poll timeout or interruption loops back to the deadline check, which ends the wait.
    if (::poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[1024];
    const auto n = ::read(errorPipe_, buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

int ChildProcess::wait() {
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  // A child ended by a signal reports -1 instead of an exit status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long peakMemoryKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // VmHWM is the resident-set high-water mark in kB, and stol skips the spaces after the colon:
    // "VmHWM:     5120 kB" gives 5120. A status file that cannot be read, or one without that
    // line, gives 0.
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return 0;
}

bool processRunning(pid_t pid) {
  // The state letter follows the command name's closing parenthesis in /proc/PID/stat.
  const auto stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  // rfind, because the command name may itself contain ')'.
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  const char state = stat[close + 2];
  // Z (zombie) and X (dead) both mean the process has exited, even if it is not yet reaped.
  return state != 'Z' && state != 'X';
}

// Polls every 10 ms until the main thread is blocked in the futex system call. Returns false if
// the process ends or the timeout passes first.
bool waitForMainThreadInFutexWait(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto futex = std::to_string(SYS_futex);
  for (;;) {
    if (!processRunning(pid)) return false;
    // The number of the system call the thread is blocked in, or "running".
    std::istringstream syscall(readFile("/proc/" + std::to_string(pid) + "/syscall"));
    std::string number;
    syscall >> number;
    if (number == futex) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Compares the name against each line of head without regard to case, and the first match wins.
// The value loses its leading spaces and the trailing '\r' that lines() leaves on CRLF lines.
std::optional<std::string> RawAnswer::header(const std::string& name) const {
  const auto lower = [](std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  };
  for (const auto& line : lines(head)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos || lower(line.substr(0, colon)) != lower(name)) continue;
    auto value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    if (value.ends_with('\r')) value.pop_back();
    return value;
  }
  return std::nullopt;
}

RawConnection::RawConnection(int port) : sock_(::socket(AF_INET, SOCK_STREAM, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(sock_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
  }
}

RawConnection::~RawConnection() { ::close(sock_); }

bool RawConnection::send(const std::string& bytes) {
  for (size_t sent = 0; sent < bytes.size();) {
    // MSG_NOSIGNAL makes writing to a connection the server has closed return an error instead of
    // raising SIGPIPE, so send reports false and a caller can stop sending.
    const auto n = ::send(sock_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Does one poll and at most one recv. A timeout returns false and leaves ended_ unchanged; end of
// file or an error sets ended_, after which every call returns false.
bool RawConnection::receive(std::chrono::steady_clock::time_point deadline) {
  if (ended_) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  pollfd watch{sock_, POLLIN, 0};
  if (left.count() <= 0 || ::poll(&watch, 1, static_cast<int>(left.count())) <= 0) return false;
  char buffer[16384];
  const auto n = ::recv(sock_, buffer, sizeof buffer, 0);
  if (n <= 0) {
    ended_ = true;
    return false;
  }
  pending_.append(buffer, static_cast<size_t>(n));
  return true;
}

// Waits for the blank line that ends the head, then for Content-Length bytes of body; any bytes
// beyond stay in pending_ as the start of the next answer. For HEAD the length header describes a
// body that is never sent, so toHead reads none.
std::optional<RawAnswer> RawConnection::readAnswer(std::chrono::milliseconds timeout, bool toHead) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  size_t headEnd;
  while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (!receive(deadline)) return std::nullopt;
  }
  RawAnswer answer;
  // head keeps the CRLF of its last header line but not the blank line; the erase drops all four
  // bytes.
  answer.head = pending_.substr(0, headEnd + 2);
  pending_.erase(0, headEnd + 4);
  const auto statusLine = answer.head.substr(0, answer.head.find("\r\n"));
  // "HTTP/1.1 200" is 12 characters, the shortest line that still holds a three-digit status at
  // offset 9.
  if (!statusLine.starts_with("HTTP/1.1 ") || statusLine.size() < 12) return std::nullopt;
  answer.status = std::stoi(statusLine.substr(9, 3));
  const auto length = toHead ? 0 : std::stoul(answer.header("Content-Length").value_or("0"));
  while (pending_.size() < length) {
    if (!receive(deadline)) return std::nullopt;
  }
  answer.body = pending_.substr(0, length);
  pending_.erase(0, length);
  return answer;
}

// True only when the server has ended the stream and earlier calls have consumed every byte it
// sent; any unread data, such as an answer to a smuggled request, makes it false. With 0 ms it
// reads nothing new and reports only what earlier reads found.
bool RawConnection::closedByServer(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (pending_.empty() && receive(deadline)) {
  }
  return ended_ && pending_.empty();
}

// Checks every 20 ms for the file to exist and be non-empty; a missing file sets error and is
// retried.
std::optional<std::string> waitForFile(const std::filesystem::path& path, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    if (std::filesystem::file_size(path, error) > 0 && !error) return readFile(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

// A file that is missing or cannot be read gives an empty string, not an error.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Splits on '\n' only, so CRLF lines keep their '\r'; a final newline adds no empty line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// The whole start line must match, timestamp included; a port of 0 or with a leading zero does not
// match.
std::optional<int> portOfStartLine(const std::string& line) {
  static const std::regex startLine(
      R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} Kastellune startuje na http://127\.0\.0\.1:([1-9]\d*)/$)");
  std::smatch match;
  if (!std::regex_match(line, match, startLine)) return std::nullopt;
  return std::stoi(match[1]);
}

// Returns the port that was taken, not the one used instead.
std::optional<int> takenPortOfFallbackLine(const std::string& line) {
  static const std::regex fallbackLine(
      R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} Port ([1-9]\d*) is taken \(.+\), using port [1-9]\d* instead$)");
  std::smatch match;
  if (!std::regex_match(line, match, fallbackLine)) return std::nullopt;
  return std::stoi(match[1]);
}

// Gathers the lines before the start line into earlier and stops at the start line, at end of
// output or at the deadline. port stays empty unless the start line came, and each read gets only
// the time left, never a negative wait.
StartLog readStartLog(ChildProcess& launcher, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  StartLog log;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const auto line = launcher.readErrorLine(std::max(left, std::chrono::milliseconds(0)));
    if (!line) return log;
    if ((log.port = portOfStartLine(*line))) return log;
    log.earlier.push_back(*line);
  }
}

std::optional<int> readStartPort(ChildProcess& launcher, std::chrono::milliseconds timeout) {
  return readStartLog(launcher, timeout).port;
}

std::string testSettingsJson() {
  return R"({
  "GITHUB_TOKEN": "test-token-never-shown",
  "GITHUB_OWNER": "plotnix",
  "GITHUB_REPO": "plotnix-data",
  "GITHUB_API_ROOT": "http://127.0.0.1:47615",
  "GITHUB_RAW_ROOT": "http://127.0.0.1:47615/raw",
  "SECRET_KEY": "plotnix-test-field-passphrase-0034",
  "EMAILJS_PUBLIC_KEY": "testPublicKey0017",
  "EMAILJS_SERVICE_ID": "service_test",
  "EMAILJS_TEMPLATE_ID": "template_test",
  "EMAILJS_ORIGIN": "http://127.0.0.1:47615"
}
)";
}

std::filesystem::path launcherCopy(const std::filesystem::path& executable, const std::filesystem::path& folder,
                                   const std::optional<std::string>& configJson) {
  // The folder is emptied first, so no config.json from an earlier run remains when configJson is
  // absent.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto copy = folder / executable.filename();
  std::filesystem::copy_file(executable, copy);
  if (configJson) std::ofstream(folder / "config.json", std::ios::binary) << *configJson;
  return copy;
}

// Returns the text between the settings script's opening tag and the first "</script>" after it,
// along with the page with that text cut out. A missing tag or closing tag gives nullopt.
std::optional<SplitPage> splitAtSettingsBlock(const std::string& page) {
  const std::string start = R"(<script type="application/json" id="settings">)";
  const auto from = page.find(start);
  if (from == std::string::npos) return std::nullopt;
  const auto contentStart = from + start.size();
  const auto contentEnd = page.find("</script>", contentStart);
  if (contentEnd == std::string::npos) return std::nullopt;
  return SplitPage{page.substr(contentStart, contentEnd - contentStart),
                   page.substr(0, contentStart) + page.substr(contentEnd)};
}

// Retries every 20 ms, which covers a launcher not yet listening. Any HTTP answer, whatever its
// status, ends the loop, and at the deadline the last failed Result is returned.
httplib::Result fetchFromLauncher(int port, const std::string& path, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  httplib::Client client("127.0.0.1", port);
  for (;;) {
    auto answer = client.Get(path);
    if (answer || std::chrono::steady_clock::now() >= deadline) return answer;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace plotnix::testing_support
