#pragma once
// Where the launcher takes its settings from, read once at start, the first place that holds a
// file winning: config.json beside the executable (portable use), then the user's config.json
// (%APPDATA%\Plotnix on Windows, $XDG_CONFIG_HOME/plotnix or ~/.config/plotnix elsewhere), then
// the settings built in, when the build was given a deployment file. A file that is there but
// cannot be read or breaks a rule is a refusal, never a reason to try the next place.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"
#include "settings_rules.h"

namespace plotnix {

// The files looked for, in order; a place that cannot be told (no user folder) is left out.
std::vector<std::string> settingsFiles(const System& system, bool windows);
// The same for the platform this was built for.
std::vector<std::string> nativeSettingsFiles(const System& system);

struct SettingsOutcome {
  std::vector<std::string> lookedFor;  // the files looked for, in order
  std::string file;                    // the file that was read; empty for built-in or none
  bool builtIn = false;                // the built-in settings were used
  std::optional<Settings> settings;    // when they met every rule
  std::vector<SettingsProblem> problems;

  // The one line logged when the settings are not usable; empty when they are.
  std::string refusalLine() const;
};

SettingsOutcome findSettings(const System& system, const std::vector<std::string>& files,
                             std::optional<std::string_view> builtIn);

}  // namespace plotnix
