// The Windows launcher under Wine, in a test prefix: a fake program stands in for Edge at
// its 64-bit path, for chrome.exe on the search path, and for rundll32, and records the
// arguments it gets. The page is fetched from Linux.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "process_support.h"

namespace plotnix {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const fs::path kPrefix = WINE_TEST_PREFIX;
const fs::path kDriveC = kPrefix / "drive_c";
const fs::path kFakes = kDriveC / "plotnix-fakes";

std::vector<std::string> wineEnvironment(const std::string& winePath) {
  const char* home = std::getenv("HOME");
  std::vector<std::string> environment{
      "PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + std::string(home != nullptr ? home : "/tmp"),
      "WINEPREFIX=" + kPrefix.string(), "WINEDEBUG=-all",
      // No Mono or Gecko: a new prefix must not offer to download anything.
      "WINEDLLOVERRIDES=mscoree,mshtml="};
  if (!winePath.empty()) environment.push_back("WINEPATH=" + winePath);
  return environment;
}

// Two answers on one connection, then a refusal that closes it, as on Linux.
void expectKeptConnectionThenCloseAfterRefusal(int port) {
  const auto request = [port](const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  };
  RawConnection connection(port);
  for (const auto& [path, status] : {std::pair{"/", 200}, std::pair{"/js/main.js", 200}, std::pair{"/x", 404}}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(connection.send(request(path)));
    const auto answer = connection.readAnswer(5s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, status);
  }
  EXPECT_TRUE(connection.closedByServer(5s));
}

class WineLauncher : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(kPrefix / "system.reg")) {
      fs::create_directories(kPrefix);
      ChildProcess({WINE_PROGRAM, "wineboot", "--init"}, wineEnvironment("")).wait();
      ChildProcess({WINESERVER_PROGRAM, "-w"}, wineEnvironment("")).wait();
    }
  }
  static void TearDownTestSuite() { ChildProcess({WINESERVER_PROGRAM, "-k"}, wineEnvironment("")).wait(); }

  void SetUp() override {
    ASSERT_TRUE(fs::exists(PLOTNIX_WINDOWS_EXE)) << "no Windows launcher at " << PLOTNIX_WINDOWS_EXE;
    ASSERT_TRUE(fs::exists(WINE_PROGRAM)) << "wine is not installed";
    ASSERT_TRUE(fs::exists(FAKE_BROWSER_EXE)) << "the fake browser was not cross-built";
    ASSERT_TRUE(fs::exists(kPrefix / "system.reg")) << "the Wine prefix could not be made";
  }
};

struct WindowCase {
  const char* name;
  fs::path fake;         // where the fake program is put, inside the prefix's drive C
  std::string winePath;  // extra search folders, as Windows paths
  std::vector<std::string> expected;  // "URL" stands for the site URL
};

TEST_F(WineLauncher, StartsEdgeElseChromeElseRundll32AndServesThePage) {
  const fs::path edge = kDriveC / "Program Files" / "Microsoft" / "Edge" / "Application" / "msedge.exe";
  const WindowCase cases[] = {
      {"Edge at its 64-bit path",
       edge,
       "",
       {"--app=URL", "--new-window", "--disable-dev-tools",
        "--disable-features=msHubAppsAllowDevTools,msEdgeDevTools,DeveloperToolsAvailability,msTooManyDevTools",
        "--disable-extensions", "--no-first-run"}},
      {"chrome.exe on the search path",
       kFakes / "chrome" / "chrome.exe",
       R"(C:\plotnix-fakes\chrome)",
       {"--app=URL", "--new-window", "--disable-dev-tools", "--disable-features=DeveloperToolsAvailability",
        "--disable-extensions"}},
      // The real rundll32 would hand the URL to the host's desktop; the fake is found first.
      {"rundll32 as the default browser",
       kFakes / "rundll" / "rundll32.exe",
       R"(C:\plotnix-fakes\rundll)",
       {"url.dll,FileProtocolHandler", "URL"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(kDriveC / "Program Files" / "Microsoft" / "Edge");
    fs::remove_all(kFakes);
    fs::create_directories(c.fake.parent_path());
    fs::copy_file(FAKE_BROWSER_EXE, c.fake);

    ChildProcess launcher({WINE_PROGRAM, PLOTNIX_WINDOWS_EXE}, wineEnvironment(c.winePath));
    std::optional<int> port;
    while (!port) {
      const auto line = launcher.readErrorLine(60s);
      ASSERT_TRUE(line.has_value()) << "no start line";
      port = portOfStartLine(*line);
      // Wine may print lines of its own; the start line itself must be exact (no CR).
      ASSERT_TRUE(port || line->find("Kastellune") == std::string::npos) << *line;
    }
    const auto url = "http://127.0.0.1:" + std::to_string(*port) + "/";

    const auto answer = fetchFromLauncher(*port, "/", 5s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_TRUE(answer->body.starts_with("<!DOCTYPE html>"));
    EXPECT_EQ(answer->get_header_value("X-Frame-Options"), "DENY");
    EXPECT_NE(answer->get_header_value("Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos);
    expectKeptConnectionThenCloseAfterRefusal(*port);

    const auto recorded = waitForFile(c.fake.string() + ".args", 30s);
    ASSERT_TRUE(recorded.has_value()) << "the fake was not started";
    auto expected = c.expected;
    for (auto& arg : expected) {
      if (arg == "URL") arg = url;
      if (arg == "--app=URL") arg = "--app=" + url;
    }
    EXPECT_EQ(lines(*recorded), expected);
  }
  fs::remove_all(kDriveC / "Program Files" / "Microsoft" / "Edge");
  fs::remove_all(kFakes);
}

}  // namespace
}  // namespace plotnix
