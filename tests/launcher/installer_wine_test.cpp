// The installer as a Windows user runs it, under Wine in a prefix of its own made afresh: a
// silent install of an older version with the community's config.json beside it, the program
// it installed started and serving that file's settings, upgrades without and with a new
// config.json, and a silent uninstall. Judged by the files, the shortcut and the registry's
// answers, never by exit codes (an installer that cannot run at all under Wine still ends).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "process_support.h"
#include "settings_fixture.h"
#include "wine_support.h"

namespace plotnix {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const WinePrefix kWine(WINE_INSTALLER_TEST_PREFIX, WINE_PROGRAM, WINESERVER_PROGRAM);
const std::string kProduct = "Plotnix Retro 2006";

class WineInstaller : public testing::Test {
 protected:
  void SetUp() override {
    for (const auto* file : {WINDOWS_INSTALLER, WINDOWS_PREVIOUS_INSTALLER, FAKE_BROWSER_EXE}) {
      ASSERT_TRUE(fs::exists(file)) << file << " is missing: build the Windows targets installer and "
                                               "installer_previous_version";
    }
    ASSERT_TRUE(fs::exists(WINE_PROGRAM)) << "wine is not installed";
    kWine.make(true);
    ASSERT_TRUE(kWine.isMade()) << "the Wine prefix could not be made";
    user_ = kWine.userFolder();
    // A browser stand-in where Edge would be: the installed program opens nothing real.
    const auto edge = kWine.driveC() / "Program Files" / "Microsoft" / "Edge" / "Application" / "msedge.exe";
    fs::create_directories(edge.parent_path());
    fs::copy_file(FAKE_BROWSER_EXE, edge);
  }
  void TearDown() override { kWine.settle(true); }

  fs::path installFolder() const { return user_ / "AppData" / "Local" / "Programs" / kProduct; }
  fs::path settingsFile() const { return user_ / "AppData" / "Roaming" / "Plotnix" / "config.json"; }
  fs::path shortcut() const {
    return user_ / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs" / (kProduct + ".lnk");
  }

  // Runs an installer /S from a folder of its own, with `config` beside it when given.
  void install(const fs::path& installer, const std::optional<std::string>& config) const {
    const auto media = kWine.driveC() / "media";
    fs::remove_all(media);
    fs::create_directories(media);
    fs::copy_file(installer, media / installer.filename());
    if (config) std::ofstream(media / "config.json", std::ios::binary) << *config;
    kWine.runToTheEnd({windowsPath(kWine, media / installer.filename()), "/S"});
  }

  // The values of the uninstall entry, as the user's registry file holds them once every
  // process of the prefix has ended: texts unescaped, numbers in decimal.
  std::map<std::string, std::string> uninstallEntry() const {
    kWine.settle();
    const std::string section = R"([Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Plotnix Retro 2006])";
    std::map<std::string, std::string> values;
    bool inSection = false;
    for (const auto& line : lines(readFile(kWine.path() / "user.reg"))) {
      if (line.starts_with("[")) inSection = line.starts_with(section);
      if (!inSection || !line.starts_with("\"")) continue;
      const auto equals = line.find("\"=");
      const auto name = line.substr(1, equals - 1);
      const auto value = line.substr(equals + 2);
      if (value.starts_with("dword:")) {
        values[name] = std::to_string(std::stoul(value.substr(6), nullptr, 16));
        continue;
      }
      std::string text;
      for (std::size_t i = 1; i + 1 < value.size(); ++i) text += value[i] == '\\' ? value[++i] : value[i];
      values[name] = text;
    }
    return values;
  }

  // Starts the installed program and reads the settings block of the page it serves.
  nlohmann::json servedSettings() const {
    auto program = kWine.start({windowsPath(kWine, installFolder() / "plotnix.exe")});
    std::vector<std::string> before;
    std::optional<int> port;
    while (!port) {
      const auto line = program.readErrorLine(60s);
      if (!line) break;
      if (!(port = portOfStartLine(*line))) before.push_back(*line);
    }
    if (!port) {
      ADD_FAILURE() << "no start line";
      return nullptr;
    }
    const auto answer = fetchFromLauncher(*port, "/", 5s);
    const auto split = answer ? splitAtSettingsBlock(answer->body) : std::nullopt;
    if (!split) {
      ADD_FAILURE() << "no settings block; the log said: " << (before.empty() ? "" : before.front());
      return nullptr;
    }
    return nlohmann::json::parse(split->settingsText);
  }

  fs::path user_;
};

TEST_F(WineInstaller, InstallsUpgradesAndUninstallsForTheUserKeepingTheSettings) {
  const auto first = settingsJsonWith({{"GITHUB_REPO", R"("first-community")"}});
  const auto second = settingsJsonWith({{"GITHUB_REPO", R"("second-community")"}});

  install(WINDOWS_PREVIOUS_INSTALLER, first);
  for (const auto& file : {installFolder() / "plotnix.exe", installFolder() / "uninstall.exe",
                           installFolder() / "CZYTAJ.txt", shortcut()}) {
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  }
  EXPECT_EQ(readFile(settingsFile()), first);
  const auto installed = windowsPath(kWine, installFolder());
  EXPECT_EQ(uninstallEntry(), (std::map<std::string, std::string>{
                                  {"DisplayName", kProduct},
                                  {"DisplayVersion", "0.0.1"},
                                  {"Publisher", "Plotnix"},
                                  {"DisplayIcon", installed + "\\plotnix.exe,0"},
                                  {"InstallLocation", installed},
                                  {"UninstallString", "\"" + installed + "\\uninstall.exe\""},
                                  {"QuietUninstallString", "\"" + installed + "\\uninstall.exe\" /S"},
                                  {"NoModify", "1"},
                                  {"NoRepair", "1"},
                                  {"EstimatedSize", "2200"},
                              }));
  EXPECT_EQ(servedSettings(), nlohmann::json::parse(first));
  kWine.settle(true);

  // An upgrade without a config.json keeps the one there; with one, replaces it.
  install(WINDOWS_INSTALLER, std::nullopt);
  EXPECT_EQ(uninstallEntry()["DisplayVersion"], PLOTNIX_VERSION);
  EXPECT_EQ(fs::file_size(installFolder() / "plotnix.exe"), fs::file_size(PLOTNIX_WINDOWS_EXE));
  EXPECT_FALSE(fs::exists(installFolder() / "plotnix.old.exe")) << "nothing ran the old program";
  EXPECT_EQ(readFile(settingsFile()), first);
  install(WINDOWS_INSTALLER, second);
  EXPECT_EQ(readFile(settingsFile()), second);
  EXPECT_EQ(servedSettings(), nlohmann::json::parse(second));
  kWine.settle(true);

  // The quiet uninstall as the entry names it; the uninstaller ends only once its copy has.
  kWine.runToTheEnd({installed + "\\uninstall.exe", "/S"});
  EXPECT_FALSE(fs::exists(installFolder())) << "the program's folder is removed";
  EXPECT_FALSE(fs::exists(shortcut()));
  EXPECT_EQ(uninstallEntry(), (std::map<std::string, std::string>{}));
  EXPECT_EQ(readFile(settingsFile()), second) << "the user's settings stay";
}

}  // namespace
}  // namespace plotnix
