/*
 * Escapes settings JSON for a script element and splices it into the page between the first block
 * start marker and the next closing script tag. Both markers stay; only the content between them
 * is replaced.
 */
#include "settings_block.h"

namespace plotnix {

std::string settingsBlockText(std::string_view json) {
  std::string text;
  text.reserve(json.size());
  for (const char c : json) {
    if (c == '<') text += "\\u003c";
    else text += c;
  }
  return text;
}

std::optional<std::string> withSettingsBlock(std::string_view page, std::string_view blockText) {
  const auto start = page.find(kSettingsBlockStart);
  if (start == std::string_view::npos) return std::nullopt;
  const auto contentStart = start + kSettingsBlockStart.size();
  // The search starts after the start marker, so the end it finds is the one that closes this
  // block.
  const auto contentEnd = page.find(kSettingsBlockEnd, contentStart);
  if (contentEnd == std::string_view::npos) return std::nullopt;
  std::string result(page.substr(0, contentStart));
  result += blockText;
  result += page.substr(contentEnd);
  return result;
}

}  // namespace plotnix
