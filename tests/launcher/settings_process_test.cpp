// The native launcher with its settings in each place it looks, good or broken: the page it
// serves and the line it logs. The generic plotnix has no settings built in; the end-to-end
// copy has its test deployment built in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "process_support.h"
#include "settings_fixture.h"

namespace plotnix {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// All cases share these folders. The user's config folder is emptied for each case, and
// launcherCopy gives each case a fresh program folder.
const fs::path kWork = fs::path(TEST_WORK_DIR) / "settings";

struct SourceCase {
  const char* name;
  const char* executable;
  std::optional<std::string> beside;      // config.json beside the executable
  std::optional<std::string> userFolder;  // $XDG_CONFIG_HOME/plotnix/config.json
  bool besideIsAFolder = false;           // a folder named config.json beside it
  std::optional<std::string> settings;    // the settings the page gets; nothing: the setup page
  std::string logged;                     // the line before the start line; "BESIDE" and "USER" stand for the files
  std::vector<std::string> setupTexts;    // what the setup page must say
};

// Replaces every BESIDE and then every USER with its path, so "no file at BESIDE or USER" becomes
// a line naming both real paths as the launcher logs them.
std::string withPlaces(std::string text, const fs::path& beside, const fs::path& user) {
  for (const auto& [mark, path] : {std::pair{std::string("BESIDE"), beside}, std::pair{std::string("USER"), user}}) {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark)) text.replace(at, mark.size(), path.string());
  }
  return text;
}

// The text after a log line's date and time.
std::string logText(const std::string& line) { return line.size() > 20 ? line.substr(20) : line; }

TEST(LauncherSettings, EachPlaceGivesItsPageAndLogLine) {
  const auto good = settingsJsonWith();
  // Differs from good only in GITHUB_REPO, so the served settings show which of two files the
  // launcher chose.
  const auto other = settingsJsonWith({{"GITHUB_REPO", R"("user-folder-repo")"}});
  const auto builtIn = readFile(PLOTNIX_E2E_SETTINGS_FILE);
  const std::string setupLine = "; serving the setup page";
  // The cases cover precedence (a file beside the program over the user's folder, any file over
  // built-in settings) and refusals. A refused file is not passed over for a later good one: the
  // folder-beside and not-JSON cases give the user's folder good settings and still expect the
  // setup page.
  const SourceCase cases[] = {
      {"beside the executable", PLOTNIX_LAUNCHER_EXE, good, other, false, good, "", {}},
      {"the user's folder", PLOTNIX_LAUNCHER_EXE, std::nullopt, other, false, other, "", {}},
      {"built in", PLOTNIX_E2E_LAUNCHER, std::nullopt, std::nullopt, false, builtIn, "", {}},
      {"a file beats the built-in settings", PLOTNIX_E2E_LAUNCHER, std::nullopt, other, false, other, "", {}},
      {"none", PLOTNIX_LAUNCHER_EXE, std::nullopt, std::nullopt, false, std::nullopt,
       "No settings: no file at BESIDE or USER and none built in" + setupLine,
       {"Nie znaleziono pliku config.json.", "<b>BESIDE</b>", "<b>USER</b>"}},
      {"unreadable beside, good in the user's folder", PLOTNIX_LAUNCHER_EXE, std::nullopt, good, true, std::nullopt,
       "Settings in BESIDE refused: cannot be read (Is a directory)" + setupLine,
       {"Odczytany plik: <b>BESIDE</b>", "Nie można odczytać pliku (Is a directory)."}},
      {"not JSON", PLOTNIX_E2E_LAUNCHER, "{\n\"GITHUB_TOKEN\": \"secret-token-value\"\n\"GITHUB_OWNER\": \"x\"}", good, false,
       std::nullopt, "Settings in BESIDE refused: is not JSON (line 3)" + setupLine,
       {"Plik nie jest poprawnym JSON-em (błąd w wierszu 3)."}},
      {"a missing setting", PLOTNIX_LAUNCHER_EXE, std::nullopt, settingsJsonWith({{"EMAILJS_SERVICE_ID", std::nullopt}}),
       false, std::nullopt, "Settings in USER refused: EMAILJS_SERVICE_ID is missing" + setupLine,
       {"Odczytany plik: <b>USER</b>", "Brak ustawienia EMAILJS_SERVICE_ID."}},
      {"a bad address", PLOTNIX_LAUNCHER_EXE, settingsJsonWith({{"EMAILJS_ORIGIN", R"("mail.example; script-src *")"}}),
       std::nullopt, false, std::nullopt,
       "Settings in BESIDE refused: EMAILJS_ORIGIN is not a plain http or https address" + setupLine,
       {"Ustawienie EMAILJS_ORIGIN nie jest zwykłym adresem http:// ani https://."}},
  };
  // An empty folder as PATH, so no browser can be started.
  const fs::path noBrowser = kWork / "no-browser";
  fs::create_directories(noBrowser);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto exe = launcherCopy(c.executable, kWork / "program", c.beside);
    // Only set where beside is nothing, so this folder never clashes with a copied config.json.
    if (c.besideIsAFolder) fs::create_directories(exe.parent_path() / "config.json");
    const auto configHome = kWork / "config-home";
    fs::remove_all(configHome);
    fs::create_directories(configHome / "plotnix");
    if (c.userFolder) std::ofstream(configHome / "plotnix" / "config.json") << *c.userFolder;
    const auto beside = exe.parent_path() / "config.json";
    const auto user = configHome / "plotnix" / "config.json";

    // The environment holds only these two variables, so the user folder the launcher reads is the
    // one prepared here.
    ChildProcess launcher({exe}, {"PATH=" + noBrowser.string(), "XDG_CONFIG_HOME=" + configHome.string()});
    auto log = readStartLog(launcher, 5s);
    ASSERT_TRUE(log.port) << "no start line";
    // A taken usual port adds its own line; it is not the settings' business.
    std::erase_if(log.earlier, [](const std::string& line) { return takenPortOfFallbackLine(line).has_value(); });
    // At most one line is expected before the start line: the settings line, or none when the
    // settings were taken.
    std::vector<std::string> expectedLines;
    if (!c.logged.empty()) expectedLines.push_back(withPlaces(c.logged, beside, user));
    std::vector<std::string> logged;
    // Drops the 20 characters of "YYYY/MM/DD HH:MM:SS " (10 for the date, a space, 8 for the time,
    // a space), so lines compare without the clock.
    for (const auto& line : log.earlier) logged.push_back(logText(line));
    EXPECT_EQ(logged, expectedLines);

    const auto answer = fetchFromLauncher(*log.port, "/", 2s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    const auto split = splitAtSettingsBlock(answer->body);
    // JSON values are compared, so whitespace and member order in the served block do not matter.
    // The client's script must then be served as well.
    if (c.settings) {
      ASSERT_TRUE(split.has_value()) << answer->body;
      EXPECT_EQ(nlohmann::json::parse(split->settingsText), nlohmann::json::parse(*c.settings));
      EXPECT_EQ(fetchFromLauncher(*log.port, "/js/main.js", 2s)->status, 200);
    } else {
      // The setup page is told apart by its missing settings block. It keeps the style sheet and
      // answers 404 for the client's script.
      EXPECT_FALSE(split.has_value()) << "the setup page carries no settings";
      for (const auto& text : c.setupTexts) {
        EXPECT_NE(answer->body.find(withPlaces(text, beside, user)), std::string::npos) << withPlaces(text, beside, user);
      }
      EXPECT_EQ(fetchFromLauncher(*log.port, "/js/main.js", 2s)->status, 404) << "nothing of the client";
      EXPECT_EQ(fetchFromLauncher(*log.port, "/css/page.css", 2s)->status, 200);
    }
    // For setup-page cases, neither the page nor the logged line may hold the token value. With no
    // logged line, an empty string is checked.
    for (const auto& text : {answer->body, logged.empty() ? std::string() : logged.front()}) {
      if (!c.settings) EXPECT_EQ(text.find("secret-token-value"), std::string::npos) << "a token is never shown";
    }
  }
}

}  // namespace
}  // namespace plotnix
