// The native launcher as users start it: PATH holds only a fake browser that records the
// arguments it gets; the start line comes on standard error and the page is served with the
// settings of the config.json beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "process_support.h"

namespace plotnix {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

void writeRecordingScript(const fs::path& path) {
  // One printf writes all the lines at once, so a reader never sees half of them.
  std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";
  fs::permissions(path, fs::perms::owner_all);
}

std::vector<std::string> withUrl(std::vector<std::string> args, const std::string& url) {
  for (auto& arg : args) {
    if (arg == "URL") arg = url;
    if (arg == "--app=URL") arg = "--app=" + url;
  }
  return args;
}

fs::path configuredLauncher() {
  return launcherCopy(PLOTNIX_LAUNCHER_EXE, fs::path(TEST_WORK_DIR) / "process" / "configured", testSettingsJson());
}

struct BrowserCase {
  const char* program;
  std::vector<std::string> expected;  // "URL" stands for the site URL
};

TEST(LauncherProcess, ServesThePageAndStartsTheFirstBrowserOnPath) {
  const std::vector<std::string> chrome{"--app=URL", "--new-window", "--disable-dev-tools",
                                        "--disable-features=DeveloperToolsAvailability", "--disable-extensions"};
  const std::vector<std::string> edge{
      "--app=URL",
      "--new-window",
      "--disable-dev-tools",
      "--disable-features=msHubAppsAllowDevTools,msEdgeDevTools,DeveloperToolsAvailability,msTooManyDevTools",
      "--disable-extensions",
      "--no-first-run"};
  const BrowserCase cases[] = {
      {"chromium", chrome},
      {"microsoft-edge", edge},
      {"xdg-open", {"URL"}},
  };
  const auto site = splitAtSettingsBlock(readFile(PLOTNIX_SITE_INDEX));
  ASSERT_TRUE(site.has_value());
  const auto exe = configuredLauncher();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const fs::path bin = fs::path(TEST_WORK_DIR) / "process" / c.program;
    fs::remove_all(bin);
    fs::create_directories(bin);
    writeRecordingScript(bin / c.program);

    ChildProcess launcher({exe}, {"PATH=" + bin.string()});
    const auto port = readStartPort(launcher, 5s);
    ASSERT_TRUE(port.has_value()) << "no start line";
    const auto url = "http://127.0.0.1:" + std::to_string(*port) + "/";

    const auto answer = fetchFromLauncher(*port, "/", 2s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const auto served = splitAtSettingsBlock(answer->body);
    ASSERT_TRUE(served.has_value());
    EXPECT_TRUE(served->rest == site->rest) << "the served page differs from the assembled site's index.html";
    EXPECT_EQ(nlohmann::json::parse(served->settingsText), nlohmann::json::parse(testSettingsJson()));

    const auto recorded = waitForFile(bin / (std::string(c.program) + ".args"), 5s);
    ASSERT_TRUE(recorded.has_value()) << "the browser was not started";
    EXPECT_EQ(lines(*recorded), withUrl(c.expected, url));
  }
}

TEST(LauncherProcess, WithNoBrowserAtAllItKeepsServing) {
  const fs::path empty = fs::path(TEST_WORK_DIR) / "process" / "empty";
  fs::create_directories(empty);
  ChildProcess launcher({configuredLauncher()}, {"PATH=" + empty.string()});
  const auto port = readStartPort(launcher, 5s);
  ASSERT_TRUE(port.has_value());
  // Past the pause and the window attempt, however long they take: the main thread then only
  // waits for the server task.
  ASSERT_TRUE(waitForMainThreadInFutexWait(launcher.pid(), 10s)) << "the launcher ended, or its start-up never ended";
  const auto answer = fetchFromLauncher(*port, "/", 2s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(launcher.readErrorLine(100ms), std::nullopt) << "nothing else is logged";
  EXPECT_TRUE(processRunning(launcher.pid()));
}

// The usual port keeps the page's origin from start to start; while one launcher holds it, a
// second one serves on another port and says so before its start line. Something else on
// this machine may hold the usual port too: then the first launcher falls back as well.
TEST(LauncherProcess, ASecondLauncherFallsBackFromTheUsualPort) {
  const fs::path empty = fs::path(TEST_WORK_DIR) / "process" / "empty";
  fs::create_directories(empty);
  const auto exe = configuredLauncher();
  ChildProcess first({exe}, {"PATH=" + empty.string()});
  const auto firstLine = first.readErrorLine(5s).value_or("");
  auto firstPort = portOfStartLine(firstLine);
  if (firstPort) {
    EXPECT_EQ(*firstPort, PLOTNIX_USUAL_PORT);
  } else {
    ASSERT_EQ(takenPortOfFallbackLine(firstLine), PLOTNIX_USUAL_PORT) << firstLine;
    firstPort = portOfStartLine(first.readErrorLine(5s).value_or(""));
    ASSERT_TRUE(firstPort.has_value());
  }
  ASSERT_TRUE(fetchFromLauncher(*firstPort, "/", 2s));

  ChildProcess second({exe}, {"PATH=" + empty.string()});
  const auto fallbackLine = second.readErrorLine(5s).value_or("");
  EXPECT_EQ(takenPortOfFallbackLine(fallbackLine), PLOTNIX_USUAL_PORT) << fallbackLine;
  EXPECT_NE(fallbackLine.find("Address already in use"), std::string::npos) << fallbackLine;
  const auto secondPort = portOfStartLine(second.readErrorLine(5s).value_or(""));
  ASSERT_TRUE(secondPort.has_value());
  EXPECT_NE(*secondPort, PLOTNIX_USUAL_PORT);
  EXPECT_NE(fallbackLine.find("using port " + std::to_string(*secondPort) + " instead"), std::string::npos);
  const auto answer = fetchFromLauncher(*secondPort, "/", 2s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

}  // namespace
}  // namespace plotnix
