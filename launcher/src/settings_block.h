#pragma once
// The page's settings block, <script type="application/json" id="settings">...</script>,
// filled at start with the settings in effect. Never a script file of its own: another website
// could include a script from the launcher's port and read what it defines, while it cannot
// read an HTML document.

#include <optional>
#include <string>
#include <string_view>

namespace plotnix {

inline constexpr std::string_view kSettingsBlockStart = R"(<script type="application/json" id="settings">)";
inline constexpr std::string_view kSettingsBlockEnd = "</script>";

// The settings' JSON text as the block holds it: inside a script element only "</" could end
// the block early, so every "<" becomes \u003c, the same JSON text.
std::string settingsBlockText(std::string_view json);

// The page with its settings block's content replaced by blockText; nothing when the page has
// no settings block.
std::optional<std::string> withSettingsBlock(std::string_view page, std::string_view blockText);

}  // namespace plotnix
