/*
 * Runs Windows programs for tests in a Wine prefix kept in the build folder. make builds the
 * prefix with wineboot, start runs programs through the wine program, and wineserver is used to
 * wait for, or end, every process of the prefix. Each child gets the fixed environment from
 * environment(), with WINEPATH added when given. settle runs after a prefix is made and after
 * runToTheEnd, so the prefix's files are complete before a test reads them. windowsPath turns
 * Linux paths into C: or Z: paths.
 */
#include "wine_support.h"

#include <cstdlib>

namespace plotnix::testing_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

WinePrefix::WinePrefix(fs::path prefix, std::string wine, std::string wineserver)
    : prefix_(std::move(prefix)), wine_(std::move(wine)), wineserver_(std::move(wineserver)) {}

bool WinePrefix::isMade() const { return fs::exists(prefix_ / "system.reg"); }

void WinePrefix::make(bool fresh) const {
  if (fresh) {
    // Running processes are ended first, so none keeps writing into the folder while it is
    // removed.
    settle(true);
    fs::remove_all(prefix_);
  }
  if (isMade()) return;
  fs::create_directories(prefix_);
  ChildProcess({wine_, "wineboot", "--init"}, environment()).wait();
  settle();
}

std::vector<std::string> WinePrefix::environment(const std::string& winePath) const {
  const char* home = std::getenv("HOME");
  std::vector<std::string> environment{
      "PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + std::string(home != nullptr ? home : "/tmp"),
      "WINEPREFIX=" + prefix_.string(), "WINEDEBUG=-all",
      // No Mono or Gecko: a new prefix must not offer to download anything.
      "WINEDLLOVERRIDES=mscoree,mshtml="};
  if (!winePath.empty()) environment.push_back("WINEPATH=" + winePath);
  return environment;
}

ChildProcess WinePrefix::start(const std::vector<std::string>& args, const std::string& winePath) const {
  std::vector<std::string> argv{wine_};
  argv.insert(argv.end(), args.begin(), args.end());
  return ChildProcess(argv, environment(winePath));
}

std::string WinePrefix::runToTheEnd(const std::vector<std::string>& args) const {
  std::string errors;
  {
    auto program = start(args);
    while (const auto line = program.readErrorLine(120s)) errors += *line + "\n";
    program.wait();
  }
  settle();
  return errors;
}

void WinePrefix::settle(bool kill) const {
  if (kill) ChildProcess({wineserver_, "-k"}, environment()).wait();
  ChildProcess({wineserver_, "-w"}, environment()).wait();
}

fs::path WinePrefix::userFolder() const {
  for (const auto& entry : fs::directory_iterator(driveC() / "users")) {
    // The first folder under users other than Public is taken; "unknown" is returned when there is
    // none.
    if (entry.is_directory() && entry.path().filename() != "Public") return entry.path();
  }
  return driveC() / "users" / "unknown";
}

std::string windowsPath(const WinePrefix& prefix, const fs::path& path) {
  const auto relative = path.lexically_relative(prefix.driveC());
  // For example, drive_c/plotnix/x.exe gives "C:\plotnix\x.exe", while /tmp/a, whose relative path
  // starts with "..", gives "Z:\tmp\a".
  std::string text = !relative.empty() && *relative.begin() != ".." ? "C:\\" + relative.string() : "Z:" + path.string();
  for (auto& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

}  // namespace plotnix::testing_support
