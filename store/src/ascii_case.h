#pragma once
// ASCII letter case for protocol text (names, header values, hex ids, file extensions);
// independent of the locale.
#include <string>
#include <string_view>

namespace plotnix::store {

bool equals_ignoring_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);
std::string to_lower(std::string_view text);

}  // namespace plotnix::store
