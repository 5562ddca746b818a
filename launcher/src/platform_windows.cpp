// Windows implementation of platform.h.
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <sstream>

#include "platform.h"

namespace plotnix {
namespace {

// Works in two passes: a call with no buffer returns the wide length needed, then a second call
// fills a string of exactly that size. Empty text returns before either call.
std::wstring toWide(const std::string& text) {
  if (text.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// Uses the same two-pass sizing as toWide, from UTF-16 back to UTF-8.
std::string toUtf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr,
                        nullptr);
  return text;
}

// FormatMessageW allocates the text, which is freed with LocalFree. Trailing CR, LF and spaces are
// trimmed, and a code with no message falls back to "error " followed by its number.
std::string systemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message = length > 0 ? std::wstring(buffer, length) : std::wstring();
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
    message.pop_back();
  }
  if (message.empty()) return "error " + std::to_string(code);
  return toUtf8(message);
}

// One argument as the C runtime's command-line parser reads it back: quoted when it holds
// blanks or quotes, with backslashes doubled only where they precede a quote.
std::wstring quoteArgument(const std::wstring& arg) {
  // Text without blanks or quotes is returned as it is; an empty argument falls through and
  // becomes a pair of quotes, so it still counts as one argument.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes wait until the next character decides them: before a quote they are doubled and
    // one more escapes the quote, elsewhere they stay single. Example: x, backslash, quote, y
    // becomes x, three backslashes, quote, y.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    quoted += c;
    backslashes = 0;
  }
  // Trailing backslashes are doubled so the closing quote stays a quote: a followed by one
  // backslash gives a followed by two backslashes, then the quote.
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

// Unlike fileExists, this gives false when the path is a directory.
bool isFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The sizing call counts the terminating null and the filling call does not, so the resize drops
// it; an unset variable gives an empty string.
std::wstring environmentText(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  value.resize(::GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

// Closes the handle when it goes.
struct FileHandle {
  HANDLE handle;
  ~FileHandle() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};

FileRead unreadable(DWORD code) { return {FileRead::State::Unreadable, {}, systemMessage(code)}; }

class WindowsSystem final : public System {
 public:
  bool fileExists(const std::string& path) const override {
    return ::GetFileAttributesW(toWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  // Returns the first PATH folder holding a regular file named program; the name is appended as
  // given, with no extension added.
  std::optional<std::string> findOnPath(const std::string& program) const override {
    std::wistringstream folders(environmentText(L"PATH"));
    for (std::wstring folder; std::getline(folders, folder, L';');) {
      if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') {
        folder = folder.substr(1, folder.size() - 2);
      }
      // Only absolute folders: a relative entry would depend on the working folder.
      const bool absolute = folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/');
      // Only drive-letter forms such as C:\Tools pass, so entries beginning with two backslashes
      // are skipped as well.
      if (!absolute) continue;
      if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
      const auto candidate = folder + toWide(program);
      if (isFile(candidate)) return toUtf8(candidate);
    }
    return std::nullopt;
  }

  // The program also goes first on the command line, quoted, since the child reads its own name
  // from there.
  bool startProcess(const std::string& program, const std::vector<std::string>& args) override {
    const auto application = toWide(program);
    std::wstring commandLine = quoteArgument(application);
    for (const auto& arg : args) commandLine += L" " + quoteArgument(toWide(arg));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // No handles are inherited: the browser must not hold the launcher's sockets.
    if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
      return false;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Nothing waits on the child, so both handles close at once; true means only that the process
    // was created.
    return true;
  }

  // A length equal to the buffer size means the path was cut short, so the buffer doubles from
  // MAX_PATH (260, 520, 1040...) until the path fits.
  std::optional<std::string> programFolder() const override {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (length == 0) return std::nullopt;
      if (length < path.size()) {
        path.resize(length);
        break;
      }
      path.resize(path.size() * 2);  // cut short: try a longer buffer
    }
    // The folder has no trailing separator, and a path with no separator at all gives nothing.
    const auto separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) return std::nullopt;
    return toUtf8(path.substr(0, separator));
  }

  std::optional<std::string> environmentVariable(const std::string& name) const override {
    const auto wideName = toWide(name);
    // The sizing call returns zero for an unset variable, so a set but empty variable gives ""
    // rather than nothing.
    if (::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0) == 0) return std::nullopt;
    return toUtf8(environmentText(wideName.c_str()));
  }

  // Reads at most limit + 1 bytes, so a caller can tell from the size that a file is over the
  // limit.
  FileRead readFile(const std::string& path, std::size_t limit) const override {
    const FileHandle file{::CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      // A missing file or folder is not a failure: the value-initialised result is returned.
      if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
      return unreadable(code);
    }
    // Pipes, consoles and other devices are refused with the system text for
    // ERROR_INVALID_FUNCTION.
    if (::GetFileType(file.handle) != FILE_TYPE_DISK) return unreadable(ERROR_INVALID_FUNCTION);
    FileRead read{FileRead::State::Read, {}, {}};
    read.bytes.resize(limit + 1);
    std::size_t filled = 0;
    // ReadFile may return fewer bytes than asked, so reading goes on until the buffer is full or a
    // read returns zero at end of file.
    while (filled < read.bytes.size()) {
      DWORD n = 0;
      if (!::ReadFile(file.handle, read.bytes.data() + filled, static_cast<DWORD>(read.bytes.size() - filled), &n,
                      nullptr)) {
        return unreadable(::GetLastError());
      }
      if (n == 0) break;
      filled += n;
    }
    read.bytes.resize(filled);
    return read;
  }
};

}  // namespace

std::unique_ptr<System> makeNativeSystem() { return std::make_unique<WindowsSystem>(); }

// If localtime_s fails, the calendar stays zeroed.
std::tm localTime(std::time_t when) {
  std::tm calendar{};
  ::localtime_s(&calendar, &when);
  return calendar;
}

void writeStandardError(std::string_view bytes) {
  // Straight to the handle: no line-end translation, and nothing at all when the process
  // was started without a standard error (as from the desktop).
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string lastSocketErrorText() { return systemMessage(static_cast<DWORD>(::WSAGetLastError())); }

void makeListenerExclusive(std::intptr_t socketHandle) {
  // Without this flag another program could bind the same address and take connections.
  const BOOL on = TRUE;
  ::setsockopt(static_cast<SOCKET>(socketHandle), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char*>(&on), sizeof on);
}
}  // namespace plotnix
