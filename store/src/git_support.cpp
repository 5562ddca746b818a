/*
 * Turns libgit2 failures into GitError exceptions, converts object ids to and from hexadecimal,
 * and ties libgit2's initialisation to the lifetime of GitLibrary.
 */
#include "git_support.h"

#include <algorithm>
#include <cctype>

namespace plotnix::store {

void check_git(int result, std::string_view what) {
  // libgit2 reports failure as a negative code; zero and positive results pass.
  if (result >= 0) return;
  const git_error* last = git_error_last();
  std::string message(what);
  if (last != nullptr && last->message != nullptr) {
    message += ": ";
    message += last->message;
  }
  throw GitError(message, result);
}

std::string oid_to_hex(const git_oid& id) {
  char buffer[GIT_OID_HEXSZ + 1];
  git_oid_tostr(buffer, sizeof buffer, &id);
  return buffer;
}

std::optional<git_oid> oid_from_hex(std::string_view hex) {
  const bool well_formed =
      hex.size() == GIT_OID_HEXSZ && std::all_of(hex.begin(), hex.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
      });
  if (!well_formed) return std::nullopt;
  git_oid id;
  if (git_oid_fromstrn(&id, hex.data(), hex.size()) < 0) return std::nullopt;
  return id;
}

GitLibrary::GitLibrary() {
  check_git(git_libgit2_init(), "initialising libgit2");
}

// libgit2 counts its init calls, and each shutdown undoes one of them.
GitLibrary::~GitLibrary() { git_libgit2_shutdown(); }

}  // namespace plotnix::store
