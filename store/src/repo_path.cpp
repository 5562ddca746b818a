#include "repo_path.h"

#include <algorithm>

#include "ascii_case.h"

namespace plotnix::store {
namespace {

bool is_forbidden_character(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F || c == '\\';
}

bool is_valid_segment(std::string_view segment) {
  return !segment.empty() && segment != "." && segment != ".." &&
         !equals_ignoring_case(segment, ".git");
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

}  // namespace plotnix::store
