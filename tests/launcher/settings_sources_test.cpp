// Where the settings come from: the places looked at on each platform, the first file found
// winning even when it is broken, the built-in settings last, and the line logged for each.
#include "settings_sources.h"

#include <gtest/gtest.h>

#include "fake_system.h"
#include "settings_fixture.h"

namespace plotnix {
namespace {

using namespace testing_support;
using Kind = SettingsProblem::Kind;

// Each case hands settingsFiles a fake program folder and environment and expects the places in
// search order: the program's folder first, then the user's file. On Windows the user's file is
// APPDATA plus Plotnix. Elsewhere it is XDG_CONFIG_HOME plus plotnix, or HOME/.config/plotnix when
// XDG_CONFIG_HOME is unset, empty or relative. A missing folder or variable drops that place
// instead of giving a partial path, as in "neither" and "no program folder".
TEST(SettingsSources, ThePlacesLookedAtOnEachPlatform) {
  struct Case {
    const char* name;
    bool windows;
    std::optional<std::string> folder;
    std::map<std::string, std::string> environment;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"Windows", true, R"(C:\Users\ola\Desktop)", {{"APPDATA", R"(C:\Users\ola\AppData\Roaming)"}},
       {R"(C:\Users\ola\Desktop\config.json)", R"(C:\Users\ola\AppData\Roaming\Plotnix\config.json)"}},
      {"Windows without APPDATA", true, R"(C:\p)", {}, {R"(C:\p\config.json)"}},
      {"XDG_CONFIG_HOME", false, "/opt/plotnix", {{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/ola"}},
       {"/opt/plotnix/config.json", "/cfg/plotnix/config.json"}},
      {"the home folder's default", false, "/opt/plotnix", {{"HOME", "/home/ola"}},
       {"/opt/plotnix/config.json", "/home/ola/.config/plotnix/config.json"}},
      {"a relative XDG_CONFIG_HOME is ignored", false, "/opt/plotnix", {{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/ola"}},
       {"/opt/plotnix/config.json", "/home/ola/.config/plotnix/config.json"}},
      {"neither", false, "/opt/plotnix", {{"XDG_CONFIG_HOME", ""}}, {"/opt/plotnix/config.json"}},
      {"no program folder", false, std::nullopt, {{"HOME", "/root"}}, {"/root/.config/plotnix/config.json"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem system;
    system.folder = c.folder;
    system.environment = c.environment;
    EXPECT_EQ(settingsFiles(system, c.windows), c.expected);
  }
}

// These are the two places settingsFiles gives for /opt/plotnix with HOME=/home/ola, so
// findSettings searches them in that order.
const std::string kBeside = "/opt/plotnix/config.json";
const std::string kUser = "/home/ola/.config/plotnix/config.json";
const std::vector<std::string> kPlaces{kBeside, kUser};

// The first file that exists decides, whether it is usable or not: a broken file beside the
// executable stops the search even when the user's file is good. The built-in text is tried only
// when no file exists. A refusal leaves settings empty and still reports the file tried.
TEST(SettingsSources, TheFirstFileFoundWinsGoodOrBadAndBuiltInComesLast) {
  const auto good = readable(settingsJsonWith());
  const auto otherGood = readable(settingsJsonWith({{"GITHUB_REPO", R"("other-repo")"}}));
  const auto builtIn = settingsJsonWith({{"GITHUB_REPO", R"("built-in-repo")"}});
  struct Case {
    const char* name;
    std::map<std::string, FileRead> files;
    bool hasBuiltIn;
    std::string file;  // the file read, "" for none
    bool usedBuiltIn;
    std::string repo;  // the settings' GITHUB_REPO, "" when refused
    std::string line;  // the refusal line, "" when usable
  };
  // In "beside the executable" both files exist, and kBeside wins, so GITHUB_REPO is the default
  // "plotnix-data" rather than "other-repo". "too large" is all spaces, which is not JSON either,
  // yet the size refusal is the one reported, with the limit stated as 64 KB.
  const Case cases[] = {
      {"beside the executable", {{kBeside, good}, {kUser, otherGood}}, true, kBeside, false, "plotnix-data", ""},
      {"the user's folder", {{kUser, otherGood}}, true, kUser, false, "other-repo", ""},
      {"built in", {}, true, "", true, "built-in-repo", ""},
      {"none", {}, false, "", false, "",
       "No settings: no file at " + kBeside + " or " + kUser + " and none built in; serving the setup page"},
      {"unreadable beside the executable, good elsewhere",
       {{kBeside, unreadable("Permission denied")}, {kUser, good}}, true, kBeside, false, "",
       "Settings in " + kBeside + " refused: cannot be read (Permission denied); serving the setup page"},
      {"not JSON in the user's folder, built in good", {{kUser, readable("{\"GITHUB_TOKEN\": secret}")}}, true, kUser,
       false, "", "Settings in " + kUser + " refused: is not JSON (line 1); serving the setup page"},
      {"a missing setting", {{kBeside, readable(settingsJsonWith({{"SECRET_KEY", std::nullopt}}))}}, false, kBeside,
       false, "", "Settings in " + kBeside + " refused: SECRET_KEY is missing; serving the setup page"},
      {"a bad address", {{kBeside, readable(settingsJsonWith({{"GITHUB_RAW_ROOT", R"("raw.example")"}}))}}, false,
       kBeside, false, "",
       "Settings in " + kBeside + " refused: GITHUB_RAW_ROOT is not a plain http or https address; serving the setup page"},
      {"too large", {{kBeside, readable(std::string(kMaxSettingsBytes + 10, ' '))}}, false, kBeside, false, "",
       "Settings in " + kBeside + " refused: is larger than 64 KB; serving the setup page"},
  };
  // Built-in text is checked like a file: a number where GITHUB_TOKEN needs a text gets its own
  // "Built-in settings refused" line, tried after the loop with no files at all.
  const auto badBuiltIn = settingsJsonWith({{"GITHUB_TOKEN", "7"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem system;
    system.files = c.files;
    // Only cases with hasBuiltIn pass the built-in text; std::nullopt stands for a build that
    // carries none.
    const auto outcome = findSettings(system, kPlaces, c.hasBuiltIn ? std::optional<std::string_view>(builtIn) : std::nullopt);
    EXPECT_EQ(outcome.file, c.file);
    EXPECT_EQ(outcome.builtIn, c.usedBuiltIn);
    EXPECT_EQ(outcome.settings ? std::string(outcome.settings->value("GITHUB_REPO")) : "", c.repo);
    EXPECT_EQ(outcome.refusalLine(), c.line);
    // No refusal line may quote the settings' content; the not-JSON case puts an unquoted word
    // into the file to check this.
    EXPECT_EQ(outcome.refusalLine().find("secret"), std::string::npos);
  }
  FakeSystem system;
  const auto outcome = findSettings(system, kPlaces, badBuiltIn);
  EXPECT_EQ(outcome.refusalLine(), "Built-in settings refused: GITHUB_TOKEN is not a text; serving the setup page");
}

}  // namespace
}  // namespace plotnix
