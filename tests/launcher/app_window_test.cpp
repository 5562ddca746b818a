/*
 * Tests openAppWindow's choice of browser against a FakeSystem that reports which fixed files
 * exist and what names resolve to on PATH, and records each start. Each table case sets up a fresh
 * fake, runs the choice once, and checks that exactly one program was started with the expected
 * arguments, or that none was.
 */
#include "app_window.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "fake_system.h"

namespace plotnix {
namespace {

const std::string kUrl = "http://127.0.0.1:4321/";
const std::string kEdge64 = R"(C:\Program Files\Microsoft\Edge\Application\msedge.exe)";
const std::string kEdge32 = R"(C:\Program Files (x86)\Microsoft\Edge\Application\msedge.exe)";

using testing_support::FakeSystem;

// The arguments expected for Edge: the app URL, a new window, developer tools and extensions
// switched off, and no first-run screens.
const std::vector<std::string> kEdgeArgs{
    "--app=" + kUrl,
    "--new-window",
    "--disable-dev-tools",
    "--disable-features=msHubAppsAllowDevTools,msEdgeDevTools,DeveloperToolsAvailability,msTooManyDevTools",
    "--disable-extensions",
    "--no-first-run"};
// Chrome and Chromium get the same kind of list, with fewer disabled features and no
// --no-first-run.
const std::vector<std::string> kChromeArgs{"--app=" + kUrl, "--new-window", "--disable-dev-tools",
                                           "--disable-features=DeveloperToolsAvailability", "--disable-extensions"};

// existing lists the fixed paths the fake reports as present; onPath maps a program name to the
// path the fake resolves; an empty expected means nothing may be started.
struct ChoiceCase {
  const char* name;
  std::set<std::string> existing;
  std::map<std::string, std::string> onPath;
  std::optional<Launch> expected;
};

void expectChoices(const std::vector<Candidate>& table, const std::vector<ChoiceCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem system;
    system.existing = c.existing;
    system.onPath = c.onPath;
    openAppWindow(system, table, kUrl);
    if (c.expected) {
      // A failed ASSERT returns from expectChoices, so the later cases in the table are not run.
      ASSERT_EQ(system.started.size(), 1u);
      EXPECT_EQ(system.started.front(), *c.expected);
    } else {
      EXPECT_TRUE(system.started.empty());
    }
  }
}

TEST(AppWindow, WindowsTableTakesTheFirstCandidateThatApplies) {
  const std::map<std::string, std::string> chromeAndRundll{{"chrome.exe", R"(D:\Apps\chrome.exe)"},
                                                           {"rundll32.exe", R"(C:\Windows\System32\rundll32.exe)"}};
  const std::map<std::string, std::string> rundllOnly{{"rundll32.exe", R"(C:\Windows\System32\rundll32.exe)"}};
  expectChoices(windowsCandidates(),
                {
                    {"both Edge locations", {kEdge64, kEdge32}, chromeAndRundll, Launch{kEdge64, kEdgeArgs}},
                    {"32-bit Edge only", {kEdge32}, chromeAndRundll, Launch{kEdge32, kEdgeArgs}},
                    {"Chrome on PATH", {}, chromeAndRundll, Launch{R"(D:\Apps\chrome.exe)", kChromeArgs}},
                    {"default browser",
                     {},
                     rundllOnly,
                     Launch{R"(C:\Windows\System32\rundll32.exe)", {"url.dll,FileProtocolHandler", kUrl}}},
                    {"nothing found", {}, {}, std::nullopt},
                    // Edge is looked for at its fixed paths only, never on PATH.
                    {"msedge.exe on PATH is not Edge",
                     {},
                     {{"msedge.exe", R"(D:\msedge.exe)"}, {"rundll32.exe", R"(C:\r.exe)"}},
                     Launch{R"(C:\r.exe)", {"url.dll,FileProtocolHandler", kUrl}}},
                });
}

// The order checked: chromium, chromium-browser, google-chrome, microsoft-edge, then the opener
// given the URL alone; each case removes the candidates before it.
TEST(AppWindow, PosixTableTakesTheFirstBrowserOnPathElseTheOpener) {
  const std::map<std::string, std::string> all{{"chromium", "/usr/bin/chromium"},
                                               {"chromium-browser", "/usr/bin/chromium-browser"},
                                               {"google-chrome", "/opt/google-chrome"},
                                               {"microsoft-edge", "/opt/microsoft-edge"},
                                               {"xdg-open", "/usr/bin/xdg-open"},
                                               {"open", "/usr/bin/open"}};
  // Copies the full map and drops the named programs, so each case sees only the later candidates.
  auto without = [&](std::initializer_list<const char*> names) {
    auto rest = all;
    for (const auto* name : names) rest.erase(name);
    return rest;
  };
  expectChoices(posixCandidates(false),
                {
                    {"chromium first", {}, all, Launch{"/usr/bin/chromium", kChromeArgs}},
                    {"chromium-browser", {}, without({"chromium"}), Launch{"/usr/bin/chromium-browser", kChromeArgs}},
                    {"google-chrome",
                     {},
                     without({"chromium", "chromium-browser"}),
                     Launch{"/opt/google-chrome", kChromeArgs}},
                    {"microsoft-edge gets the Edge list",
                     {},
                     without({"chromium", "chromium-browser", "google-chrome"}),
                     Launch{"/opt/microsoft-edge", kEdgeArgs}},
                    {"xdg-open",
                     {},
                     without({"chromium", "chromium-browser", "google-chrome", "microsoft-edge"}),
                     Launch{"/usr/bin/xdg-open", {kUrl}}},
                    {"nothing found", {}, {}, std::nullopt},
                });
  // With true the opener is open: xdg-open is still on PATH in this case and is passed over.
  expectChoices(posixCandidates(true),
                {{"macOS opener",
                  {},
                  without({"chromium", "chromium-browser", "google-chrome", "microsoft-edge"}),
                  Launch{"/usr/bin/open", {kUrl}}}});
}

// startSucceeds false makes the first chosen program's start fail; only that one attempt is
// recorded, although Chrome and rundll32 are on PATH.
TEST(AppWindow, AFailedStartTriesNothingElse) {
  FakeSystem system;
  system.existing = {kEdge64, kEdge32};
  system.onPath = {{"chrome.exe", R"(D:\chrome.exe)"}, {"rundll32.exe", R"(C:\rundll32.exe)"}};
  system.startSucceeds = false;
  openAppWindow(system, windowsCandidates(), kUrl);
  ASSERT_EQ(system.started.size(), 1u);
  EXPECT_EQ(system.started.front().program, kEdge64);
}

}  // namespace
}  // namespace plotnix
