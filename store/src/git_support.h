#pragma once
// Owning handles and error checks for libgit2, so every object is freed exactly once
// and every failure carries libgit2's own message.
#include <git2.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace plotnix::store {

template <typename T, void (*Free)(T*)>
struct GitFree {
  void operator()(T* object) const noexcept { Free(object); }
};

template <typename T, void (*Free)(T*)>
using GitHandle = std::unique_ptr<T, GitFree<T, Free>>;

using RepositoryHandle = GitHandle<git_repository, git_repository_free>;
using CommitHandle = GitHandle<git_commit, git_commit_free>;
using TreeHandle = GitHandle<git_tree, git_tree_free>;
using TreeEntryHandle = GitHandle<git_tree_entry, git_tree_entry_free>;
using TreeBuilderHandle = GitHandle<git_treebuilder, git_treebuilder_free>;
using BlobHandle = GitHandle<git_blob, git_blob_free>;
using ReferenceHandle = GitHandle<git_reference, git_reference_free>;
using SignatureHandle = GitHandle<git_signature, git_signature_free>;
using OdbHandle = GitHandle<git_odb, git_odb_free>;

class GitError : public std::runtime_error {
 public:
  GitError(std::string message, int code) : std::runtime_error(std::move(message)), code_(code) {}
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// Throws GitError naming `what` and libgit2's last error when `result` is negative.
void check_git(int result, std::string_view what);

std::string oid_to_hex(const git_oid& id);

// A full 40-digit hexadecimal object id, or nullopt.
std::optional<git_oid> oid_from_hex(std::string_view hex);

// Keeps libgit2 initialised for as long as one of these lives.
class GitLibrary {
 public:
  GitLibrary();
  ~GitLibrary();
  GitLibrary(const GitLibrary&) = delete;
  GitLibrary& operator=(const GitLibrary&) = delete;
};

}  // namespace plotnix::store
