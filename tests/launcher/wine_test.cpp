// The Windows launcher under Wine, in a test prefix: a fake program stands in for Edge at
// its 64-bit path, for chrome.exe on the search path, and for rundll32, and records the
// arguments it gets. The page is fetched from Linux. The launcher runs as a copy in the
// prefix, with its settings beside it or none at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "process_support.h"
#include "wine_support.h"

namespace plotnix {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const WinePrefix kWine(WINE_TEST_PREFIX, WINE_PROGRAM, WINESERVER_PROGRAM);
const fs::path kDriveC = kWine.driveC();
const fs::path kFakes = kDriveC / "plotnix-fakes";

// The port of the start line, skipping the lines before it; Wine may print lines of its own,
// but the start line itself must be exact (no CR).
std::optional<int> wineStartPort(ChildProcess& launcher) {
  for (;;) {
    const auto line = launcher.readErrorLine(60s);
    if (!line) return std::nullopt;
    if (const auto port = portOfStartLine(*line)) return port;
    if (line->find("Kastellune") != std::string::npos) {
      ADD_FAILURE() << "not an exact start line: " << *line;
      return std::nullopt;
    }
  }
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
  static void SetUpTestSuite() { kWine.make(); }
  static void TearDownTestSuite() { kWine.settle(true); }

  void SetUp() override {
    ASSERT_TRUE(fs::exists(PLOTNIX_WINDOWS_EXE)) << "no Windows launcher at " << PLOTNIX_WINDOWS_EXE;
    ASSERT_TRUE(fs::exists(WINE_PROGRAM)) << "wine is not installed";
    ASSERT_TRUE(fs::exists(FAKE_BROWSER_EXE)) << "the fake browser was not cross-built";
    ASSERT_TRUE(kWine.isMade()) << "the Wine prefix could not be made";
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
  const auto exe = launcherCopy(PLOTNIX_WINDOWS_EXE, kDriveC / "plotnix", testSettingsJson());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(kDriveC / "Program Files" / "Microsoft" / "Edge");
    fs::remove_all(kFakes);
    fs::create_directories(c.fake.parent_path());
    fs::copy_file(FAKE_BROWSER_EXE, c.fake);

    auto launcher = kWine.start({exe.string()}, c.winePath);
    const auto port = wineStartPort(launcher);
    ASSERT_TRUE(port.has_value()) << "no start line";
    const auto url = "http://127.0.0.1:" + std::to_string(*port) + "/";

    const auto answer = fetchFromLauncher(*port, "/", 5s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_TRUE(answer->body.starts_with("<!DOCTYPE html>"));
    const auto split = splitAtSettingsBlock(answer->body);
    ASSERT_TRUE(split.has_value());
    EXPECT_EQ(nlohmann::json::parse(split->settingsText), nlohmann::json::parse(testSettingsJson()));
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

// Without a config.json beside it or in %APPDATA%\Plotnix, the setup page names both places as
// Windows paths, and the log says where it looked.
TEST_F(WineLauncher, WithoutSettingsItServesTheSetupPageNamingWhereItLooked) {
  const auto exe = launcherCopy(PLOTNIX_WINDOWS_EXE, kDriveC / "no settings", std::nullopt);
  fs::remove_all(kWine.userFolder() / "AppData" / "Roaming" / "Plotnix");
  fs::remove_all(kFakes);
  fs::create_directories(kFakes / "rundll");
  fs::copy_file(FAKE_BROWSER_EXE, kFakes / "rundll" / "rundll32.exe");
  auto launcher = kWine.start({exe.string()}, R"(C:\plotnix-fakes\rundll)");
  const auto line = launcher.readErrorLine(60s).value_or("");
  const auto user = windowsPath(kWine, kWine.userFolder() / "AppData" / "Roaming" / "Plotnix" / "config.json");
  EXPECT_NE(line.find("No settings: no file at C:\\no settings\\config.json or " + user + " and none built in"),
            std::string::npos)
      << line;
  const auto port = wineStartPort(launcher);
  ASSERT_TRUE(port.has_value());
  const auto answer = fetchFromLauncher(*port, "/", 5s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_NE(answer->body.find("<b>C:\\no settings\\config.json</b>"), std::string::npos);
  EXPECT_NE(answer->body.find("<b>" + user + "</b>"), std::string::npos) << user;
  EXPECT_EQ(fetchFromLauncher(*port, "/js/main.js", 5s)->status, 404);
  fs::remove_all(kFakes);
}

// What Explorer shows of the program: its icon and the Polish texts of its version.
TEST_F(WineLauncher, CarriesItsIconAndVersion) {
  const auto probe = kDriveC / "version_probe.exe";
  fs::copy_file(VERSION_PROBE_EXE, probe, fs::copy_options::overwrite_existing);
  const auto output = kDriveC / "version.txt";
  fs::remove(output);
  kWine.runToTheEnd({probe.string(), windowsPath(kWine, PLOTNIX_WINDOWS_EXE), windowsPath(kWine, output)});
  EXPECT_EQ(lines(readFile(output)), (std::vector<std::string>{
                                         "ProductName=Plotnix Retro 2006",
                                         "ProductVersion=" PLOTNIX_VERSION,
                                         "FileVersion=" PLOTNIX_VERSION,
                                         "FileDescription=Plotnix Retro 2006 – komunikator w stylu 2006",
                                         "CompanyName=Plotnix",
                                         "OriginalFilename=plotnix.exe",
                                         "icons=1",
                                     }));
}

}  // namespace
}  // namespace plotnix
