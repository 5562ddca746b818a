#pragma once
// The git repository behind the store: files are read from the tip of refs/heads/main and
// every accepted write is one commit on it, made compare-and-swap under one lock.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "blob_stream.h"
#include "git_support.h"
#include "process_lock.h"

namespace plotnix::store {

struct BlobRef {
  std::string id;  // the git blob id, 40 hex digits
  std::uint64_t size = 0;
  bool operator==(const BlobRef&) const = default;
};

// What a path names in a tree: a file (its blob) or a folder (its tree).
enum class ItemKind { File, Folder };

struct StoredItem {
  ItemKind kind = ItemKind::File;
  std::string id;          // the git blob or tree id, 40 hex digits
  std::uint64_t size = 0;  // a file's bytes; 0 for a folder
  bool operator==(const StoredItem&) const = default;
};

// One entry of a folder, by its own name.
struct FolderEntry {
  std::string name;
  StoredItem item;
};

struct FileWrite {
  std::string path;     // already validated
  std::string bytes;
  std::string message;
  std::optional<std::string> expected_sha;  // the version the writer replaces, if it holds one
};

enum class WriteOutcome {
  Created,        // the path was absent; a given sha is ignored
  Replaced,       // the path held the expected version
  ShaMismatch,    // the path holds another version than the one given
  ShaMissing,     // the path exists and the writer named no version
  NotAFile,       // the path or one of its parent folders is of the other kind
  BranchMoved,    // refs/heads/main changed under us (another program wrote to it)
  InvalidName,    // git refuses a folder or file name of the path in a tree
};

struct CommitRecord {
  std::string commit_id;
  std::string tree_id;
  std::optional<std::string> parent_id;
  BlobRef blob;
  std::string message;
  std::int64_t time = 0;  // seconds since the epoch, UTC
};

struct WriteResult {
  WriteOutcome outcome = WriteOutcome::Created;
  CommitRecord commit;         // set for Created and Replaced
  std::string current_head;    // set for BranchMoved: where main is now
  std::string expected_head;   // set for BranchMoved: where main was when the write began
};

class Repository {
 public:
  static constexpr const char* kBranchRef = "refs/heads/main";
  static constexpr const char* kAuthorName = "Plotnix Store";
  static constexpr const char* kAuthorEmail = "store@plotnix.local";

  // Opens the repository in `folder`, creating and initialising a bare one (default branch
  // main) when the folder is missing or empty. Throws GitError for any other folder that is
  // not a repository, and std::runtime_error when another store process serves it.
  explicit Repository(const std::filesystem::path& folder);

  // The commit id at the tip of main, or nullopt while the repository has no commit.
  std::optional<std::string> head() const;

  // The blob stored at `path` in `commit_id`'s tree; nullopt when absent or not a file.
  std::optional<BlobRef> find_file(const std::string& commit_id, const std::string& path) const;

  // The file or folder at `path` in `commit_id`'s tree ("" names the root folder); nullopt
  // when absent or of another kind (a link, a submodule).
  std::optional<StoredItem> find_item(const std::string& commit_id, const std::string& path) const;

  // The files and folders of the tree `tree_id`, in the tree's own order (by name, a folder's
  // name compared as if it ended in "/"); links and submodules are left out. Empty when no
  // tree has that id.
  std::vector<FolderEntry> list_folder(const std::string& tree_id) const;

  // The bytes of a blob, or nullopt when no blob has that id.
  std::optional<std::string> read_blob(const std::string& blob_id) const;

  // The bytes of a blob to be read piece by piece, or nullptr when no blob has that id.
  std::unique_ptr<BlobStream> open_blob(const std::string& blob_id) const;

  // The size of a blob, or nullopt when no blob has that id.
  std::optional<std::uint64_t> blob_size(const std::string& blob_id) const;

  // The compare-and-swap write: checks the expected version against main's tip and
  // commits, all under the repository lock, so of two writes naming the same version
  // exactly one is accepted. The branch moves by a locked reference update only after
  // every object and every new object folder is on disk, so a crash leaves main at the last
  // accepted commit.
  WriteResult write_file(const FileWrite& write);

 private:
  std::optional<git_oid> read_branch_tip() const;
  TreeHandle tree_of(const std::optional<git_oid>& commit) const;
  std::uint64_t object_size(const git_oid& id, const std::string& what) const;  // under git_mutex_
  std::optional<WriteOutcome> check_write(git_tree* tree, const FileWrite& write) const;
  // The new commit, or nullopt when git refuses the path in a tree.
  std::optional<CommitRecord> commit_file(git_tree* baseline, const std::optional<git_oid>& parent,
                                          const FileWrite& write);
  void sync_object_folders() const;
  void remember_head(const std::string& commit_id);

  void remove_stale_branch_locks() const;

  RepositoryHandle repo_;
  std::unique_ptr<ProcessLock> process_lock_;
  mutable std::mutex git_mutex_;   // libgit2 objects are used by one thread at a time
  mutable std::mutex head_mutex_;  // guards head_ only, so reading it never waits on a write
  std::optional<std::string> head_;
};

}  // namespace plotnix::store
