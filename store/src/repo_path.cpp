#include "repo_path.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "ascii_case.h"

namespace plotnix::store {
namespace {

bool is_forbidden_character(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F || c == '\\';
}

// Windows reads "name.", "name " and "name:stream" as "name", and "git~1" as the short
// name of ".git".
bool is_ntfs_dot_git(std::string_view segment) {
  for (const std::string_view name : {".git", "git~1"}) {
    if (!starts_with_ignoring_case(segment, name)) continue;
    const auto rest = segment.substr(name.size());
    const auto end = rest.find_first_not_of(". ");
    return end == std::string_view::npos || rest[end] == ':';
  }
  return false;
}

// The code point of the three-byte UTF-8 sequence at `text[at]`, or nullopt when none starts
// there (the characters macOS ignores are all three bytes long).
std::optional<char32_t> three_byte_code_point(std::string_view text, std::size_t at) {
  if (at + 3 > text.size()) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(text[at]);
  const auto b1 = static_cast<unsigned char>(text[at + 1]);
  const auto b2 = static_cast<unsigned char>(text[at + 2]);
  if ((b0 & 0xF0) != 0xE0 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return std::nullopt;
  return static_cast<char32_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
}

bool is_hfs_ignorable(char32_t c) {
  return (c >= 0x200C && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x206A && c <= 0x206F) || c == 0xFEFF;
}

// macOS drops the ignorable characters when it compares names, so ".g\u200Cit" is ".git".
bool is_hfs_dot_git(std::string_view segment) {
  std::string visible;
  for (std::size_t at = 0; at < segment.size();) {
    if (const auto c = three_byte_code_point(segment, at); c && is_hfs_ignorable(*c)) {
      at += 3;
      continue;
    }
    visible += segment[at++];
    if (visible.size() > 4) return false;
  }
  return equals_ignoring_case(visible, ".git");
}

bool is_valid_segment(std::string_view segment) {
  return !segment.empty() && segment != "." && segment != ".." && !is_ntfs_dot_git(segment) &&
         !is_hfs_dot_git(segment);
}

}  // namespace

bool is_valid_repo_path(std::string_view path) {
  if (path.empty() || std::any_of(path.begin(), path.end(), is_forbidden_character))
    return false;
  std::size_t start = 0;
  while (true) {
    const auto slash = path.find('/', start);
    const auto segment = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (!is_valid_segment(segment)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool is_raw_servable_path(std::string_view path) {
  constexpr std::string_view served_folders[] = {"uploads/", "gifs/"};
  return is_valid_repo_path(path) &&
         std::any_of(std::begin(served_folders), std::end(served_folders),
                     [path](std::string_view folder) { return path.substr(0, folder.size()) == folder; });
}

}  // namespace plotnix::store
