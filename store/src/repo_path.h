#pragma once
// Which file paths a request may name: paths that stay inside the repository's tree and
// whose every folder and file name git accepts in a tree.
#include <string_view>

namespace plotnix::store {

// True for a relative path of one or more "/"-separated segments that names an entry
// inside the repository: no empty segment (so no leading, trailing or doubled "/"), no
// "." or ".." segment, no backslash and no control character (NUL included), and no segment
// that a checkout on Windows or macOS would take for the ".git" folder: ".git" or "git~1" in
// any letter case followed only by dots and spaces or by ":" and anything ("GIT.", ".git ",
// ".git::$INDEX_ALLOCATION"), or ".git" with characters that macOS ignores in names (U+200C
// to U+200F, U+202A to U+202E, U+206A to U+206F, U+FEFF) anywhere in it.
bool is_valid_repo_path(std::string_view path);

// True for a valid repository path inside the folder of attachments ("uploads/") or of GIF
// images ("gifs/"), matched case-sensitively as git does: the only files that raw addresses,
// which need no token, serve. The account document and the chat shards are not among them.
bool is_raw_servable_path(std::string_view path);

}  // namespace plotnix::store
