/*
 * Case-folds text one byte at a time with std::tolower, so bytes of multibyte UTF-8 are compared
 * and copied as they come. The prefix test reuses the equality test on the leading slice.
 */
#include "ascii_case.h"

#include <algorithm>
#include <cctype>

namespace plotnix::store {
namespace {

// The cast to unsigned char keeps negative char values out of std::tolower, where they are
// undefined.
char lower_char(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower_char(x) == lower_char(y); });
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  // The size check comes first so that substr never returns a shorter slice that could compare
  // equal.
  return text.size() >= prefix.size() && equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

std::string to_lower(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), lower_char);
  return lowered;
}

}  // namespace plotnix::store
