#pragma once
// A config.json for the settings tests: valid settings for a local store, with some members
// replaced by raw JSON text of the test's choice, or left out.

#include <map>
#include <optional>
#include <string>

namespace plotnix::testing_support {

// name -> raw JSON value; nothing leaves the member out.
using SettingsChanges = std::map<std::string, std::optional<std::string>>;

inline std::string settingsJsonWith(const SettingsChanges& changes = {}) {
  const std::map<std::string, std::string> valid{
      {"GITHUB_TOKEN", R"("secret-token-value")"},
      {"GITHUB_OWNER", R"("plotnix")"},
      {"GITHUB_REPO", R"("plotnix-data")"},
      {"GITHUB_API_ROOT", R"("http://127.0.0.1:47615")"},
      {"GITHUB_RAW_ROOT", R"("http://127.0.0.1:47615/raw")"},
      {"SECRET_KEY", R"("plotnix-local-field-passphrase-034")"},
      {"EMAILJS_PUBLIC_KEY", R"("localPublicKey017")"},
      {"EMAILJS_SERVICE_ID", R"("service_local")"},
      {"EMAILJS_TEMPLATE_ID", R"("template_local")"},
      {"EMAILJS_ORIGIN", R"("http://127.0.0.1:47615")"},
  };
  auto members = valid;
  for (const auto& [name, value] : changes) {
    if (value) members[name] = *value;
    else members.erase(name);
  }
  std::string json = "{";
  for (const auto& [name, value] : members) json += (json.size() > 1 ? ",\n  \"" : "\n  \"") + name + "\": " + value;
  return json + "\n}\n";
}

}  // namespace plotnix::testing_support
