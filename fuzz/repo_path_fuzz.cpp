// Repository paths from request addresses: no input crashes the check, and a path it accepts
// stays inside the tree and names the .git folder in no spelling a checkout would honour; a
// path raw addresses serve is one of those, inside the attachment or GIF folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ascii_case.h"
#include "fuzz_check.h"
#include "repo_path.h"

using namespace plotnix::store;

namespace {

// ".git" or "git~1" followed only by dots and spaces, or by ":".
bool reads_as_dot_git_on_windows(std::string_view segment) {
  const auto lower = to_lower(segment);
  for (const std::string_view name : {".git", "git~1"}) {
    if (lower.rfind(name, 0) != 0) continue;
    const auto rest = lower.substr(name.size());
    const auto end = rest.find_first_not_of(". ");
    if (end == std::string::npos || rest[end] == ':') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  if (is_raw_servable_path(path)) {
    FUZZ_CHECK(is_valid_repo_path(path));
    FUZZ_CHECK(path.rfind("uploads/", 0) == 0 || path.rfind("gifs/", 0) == 0);
  }
  if (!is_valid_repo_path(path)) return 0;
  for (const char c : path) {
    FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F && c != '\\');
  }
  std::size_t start = 0;
  while (true) {
    const auto slash = path.find('/', start);
    const auto segment = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    FUZZ_CHECK(!segment.empty() && segment != "." && segment != "..");
    FUZZ_CHECK(!reads_as_dot_git_on_windows(segment));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return 0;
}
