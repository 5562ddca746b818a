/*
 * Lists the candidate settings files for the platform, then reads them in order through System.
 * The first one present is checked with checkSettings, and a SettingsOutcome records which source
 * was used along with either the settings or the problems. refusalLine turns an unusable outcome
 * into one log line.
 */
#include "settings_sources.h"

#include <variant>

namespace plotnix {
namespace {

constexpr std::string_view kFileName = "config.json";

// Moves either the checked settings or the list of problems into the outcome; exactly one of the
// two is filled.
SettingsOutcome checked(SettingsOutcome outcome, std::string_view bytes) {
  auto check = checkSettings(bytes);
  if (auto* settings = std::get_if<Settings>(&check)) {
    outcome.settings = std::move(*settings);
  } else {
    outcome.problems = std::get<std::vector<SettingsProblem>>(std::move(check));
  }
  return outcome;
}

std::string listed(const std::vector<std::string>& texts, std::string_view separator) {
  std::string list;
  for (const auto& text : texts) list += (list.empty() ? "" : std::string(separator)) + text;
  return list;
}

}  // namespace

std::vector<std::string> settingsFiles(const System& system, bool windows) {
  const std::string separator = windows ? "\\" : "/";
  std::vector<std::string> files;
  // The portable file comes first whenever the executable's folder is known.
  if (const auto folder = system.programFolder()) files.push_back(*folder + separator + std::string(kFileName));
  if (windows) {
    const auto appData = system.environmentVariable("APPDATA");
    if (appData && !appData->empty()) files.push_back(*appData + "\\Plotnix\\" + std::string(kFileName));
    return files;
  }
  // Only an absolute XDG_CONFIG_HOME counts; else the default under the home folder.
  auto configHome = system.environmentVariable("XDG_CONFIG_HOME");
  // A relative or unset XDG_CONFIG_HOME falls back to HOME/.config, and only when HOME is
  // absolute; HOME=/home/user gives /home/user/.config/plotnix/config.json.
  if (!configHome || !configHome->starts_with('/')) {
    const auto home = system.environmentVariable("HOME");
    configHome = home && home->starts_with('/') ? std::optional(*home + "/.config") : std::nullopt;
  }
  if (configHome) files.push_back(*configHome + "/plotnix/" + std::string(kFileName));
  return files;
}

std::vector<std::string> nativeSettingsFiles(const System& system) {
#ifdef _WIN32
  return settingsFiles(system, true);
#else
  return settingsFiles(system, false);
#endif
}

SettingsOutcome findSettings(const System& system, const std::vector<std::string>& files,
                             std::optional<std::string_view> builtIn) {
  SettingsOutcome outcome;
  outcome.lookedFor = files;
  for (const auto& file : files) {
    // readFile returns up to limit + 1 bytes, which lets checkSettings report TooLarge for an
    // oversize file.
    auto read = system.readFile(file, kMaxSettingsBytes);
    if (read.state == FileRead::State::Absent) continue;
    outcome.file = file;
    if (read.state == FileRead::State::Unreadable) {
      outcome.problems = {{SettingsProblem::Kind::Unreadable, {}, read.error}};
      return outcome;
    }
    return checked(std::move(outcome), read.bytes);
  }
  // Built-in settings are checked by the same rules as a file.
  if (builtIn) {
    outcome.builtIn = true;
    return checked(std::move(outcome), *builtIn);
  }
  outcome.problems = {{SettingsProblem::Kind::NoneFound, {}, {}}};
  return outcome;
}

std::string SettingsOutcome::refusalLine() const {
  if (settings) return {};
  std::vector<std::string> texts;
  for (const auto& problem : problems) texts.push_back(problem.logText());
  const std::string tail = "; serving the setup page";
  if (builtIn) return "Built-in settings refused: " + listed(texts, ", ") + tail;
  if (!file.empty()) return "Settings in " + file + " refused: " + listed(texts, ", ") + tail;
  // Example: two looked-for files A and B give "No settings: no file at A or B and none built in;
  // serving the setup page".
  return "No settings: no file at " + (lookedFor.empty() ? std::string("any place") : listed(lookedFor, " or ")) +
         " and none built in" + tail;
}

}  // namespace plotnix
