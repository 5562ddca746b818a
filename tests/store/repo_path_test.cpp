/*
 * Checks is_valid_repo_path, which decides whether a path may name a file in the repository tree,
 * and is_raw_servable_path, which limits raw addresses to files below uploads/ and gifs/.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "repo_path.h"

using plotnix::store::is_raw_servable_path;
using plotnix::store::is_valid_repo_path;

TEST(RepoPath, AcceptsPathsInsideTheTree) {
  // Dots are fine inside a name or at its start, and names that only resemble .git, such as
  // .gitignore, .git.x or git~10, are allowed.
  for (const char* path : {"kwverify.json", "Chating20.json", "gifs/gifs.json",
                           "uploads/1700000000000_a-b.c_d.png", "a/b/c/d", "..hidden", "a..b",
                           ".gitignore", "folder/.git-thing", ".gitmodules", "git~10",
                           "git~1x", ".git.x", "a.git", "zdj\u0119cie.png",
                           ".g\u00e9t"}) {
    EXPECT_TRUE(is_valid_repo_path(path)) << path;
  }
}

TEST(RepoPath, RefusesPathsThatLeaveOrBendTheTree) {
  using namespace std::string_literals;
  // Refused: empty or absolute paths, . and .. components, empty components, a trailing slash,
  // backslashes, NUL and control bytes. Also refused is any component that Windows or macOS could
  // resolve to .git, whatever its letter case.
  for (const std::string& path : std::vector<std::string>{""s, "/etc/passwd", "../x", "a/../../x", "a/..", "..", ".", "./a", "a/./b", "a//b", "a/",
        "a\\b", "..\\x", "a\0b"s, "a\nb", "a\x7f", ".git/config", "a/.GIT/b",
        ".Git",
        // names a checkout on Windows takes for the .git folder
        ".git.", ".git ", "a/.GIT. ./b", "git~1", "GIT~1/config", "git~1.", ".git:x",
        ".git::$INDEX_ALLOCATION/config",
        // names macOS takes for it (characters it ignores)
        ".g\u200cit", "\u200e.git", ".git\ufeff/HEAD", ".G\u202aI\u206aT"}) {
    EXPECT_FALSE(is_valid_repo_path(path)) << path;
  }
}

TEST(RepoPath, RawAddressesServeOnlyAttachmentsAndGifImages) {
  for (const char* path : {"uploads/1700_a.png", "gifs/1700_kot.gif", "uploads/a/b.txt"}) {
    EXPECT_TRUE(is_raw_servable_path(path)) << path;
  }
  // The prefix must be lowercase, must start the path and must be followed by a name, and the rest
  // may not hold .. components, empty components or .git.
  for (const char* path : {"kwverify.json", "chats/dm_a_b.json", "uploads", "uploads/", "gifs",
                           "Uploads/a.png", "GIFS/a.gif", "uploadsx/a.png", "a/uploads/b.png",
                           "uploads/../kwverify.json", "uploads//a.png", "uploads/.git/config"}) {
    EXPECT_FALSE(is_raw_servable_path(path)) << path;
  }
}
