// The launcher's settings rules on any config.json: no input crashes them, and settings they
// accept always give a page policy of plain sources and a settings block that nothing in it
// can end early.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_check.h"
#include "page_policy.h"
#include "settings_block.h"
#include "settings_rules.h"

using namespace plotnix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto check = checkSettings(bytes);
  const auto* settings = std::get_if<Settings>(&check);
  if (settings == nullptr) {
    for (const auto& problem : std::get<std::vector<SettingsProblem>>(check)) {
      FUZZ_CHECK(!problem.logText().empty() && !problem.polishText().empty());
      FUZZ_CHECK(problem.setting.size() <= 67);
    }
    return 0;
  }
  for (const auto name : kSettingNames) {
    FUZZ_CHECK(name == kOptionalSettingName || !settings->value(name).empty());
  }
  const auto policy = pagePolicy(*settings);
  for (const char c : policy) FUZZ_CHECK(c >= ' ' && c <= '~' && c != ',');
  FUZZ_CHECK(policy.starts_with("default-src 'none'; script-src 'self'; style-src 'self'; connect-src "));
  FUZZ_CHECK(settingsBlockText(settings->text).find('<') == std::string::npos);
  return 0;
}
