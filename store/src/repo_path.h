#pragma once
// Which file paths a request may name: paths that stay inside the repository's tree.
#include <string_view>

namespace plotnix::store {

// True for a relative path of one or more "/"-separated segments that names an entry
// inside the repository: no empty segment (so no leading, trailing or doubled "/"), no
// "." or ".." segment, no ".git" segment in any letter case, no backslash and no
// control character (NUL included).
bool is_valid_repo_path(std::string_view path);

}  // namespace plotnix::store
