/*
 * Opens or creates a bare repository, takes a process lock inside its git folder, clears reference
 * locks a killed store left behind, and caches main's tip. Reads turn a commit id into its tree
 * and look entries up under git_mutex_, reporting only plain blobs and subtrees. A write reads
 * main from disk, checks the expected sha against that tree, stores blob, tree and commit, syncs
 * the objects folder, and only then moves main with a compare against the tip it read. head_ has
 * its own mutex, so head() answers while a write holds git_mutex_.
 */
#include "repository.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ascii_case.h"

namespace plotnix::store {
namespace {

// True when the path does not exist or is an empty folder; a plain file or a non-empty folder
// gives false, so opening it is attempted. The error_code form of exists returns false on error,
// so a path it cannot inspect counts as missing.
bool is_missing_or_empty(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::exists(folder, error)) return true;
  return std::filesystem::is_directory(folder, error) &&
         std::filesystem::is_empty(folder, error);
}

RepositoryHandle create_repository(const std::filesystem::path& folder) {
  // MKPATH creates missing parent folders, NO_REINIT makes init fail over an existing repository,
  // and initial_head points HEAD at refs/heads/main.
  git_repository_init_options options = GIT_REPOSITORY_INIT_OPTIONS_INIT;
  // Bare: the store never checks files out, so there is no working tree to drift from main.
  options.flags = GIT_REPOSITORY_INIT_MKPATH | GIT_REPOSITORY_INIT_BARE |
                  GIT_REPOSITORY_INIT_NO_REINIT;
  options.initial_head = "main";
  git_repository* raw = nullptr;
  check_git(git_repository_init_ext(&raw, folder.c_str(), &options),
            "creating the repository in " + folder.string());
  return RepositoryHandle(raw);
}

RepositoryHandle open_repository(const std::filesystem::path& folder) {
  git_repository* raw = nullptr;
  // NO_SEARCH opens only this folder and never walks up to a parent folder's repository.
  check_git(git_repository_open_ext(&raw, folder.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr),
            "opening the repository in " + folder.string());
  return RepositoryHandle(raw);
}

// The entry at `path`, or null when there is none.
TreeEntryHandle entry_at(git_tree* tree, const std::string& path) {
  if (tree == nullptr) return nullptr;
  git_tree_entry* raw = nullptr;
  // The path may cross nested trees ("uploads/a/b.png"); only GIT_ENOTFOUND counts as absent, and
  // any other error goes to check_git.
  const int result = git_tree_entry_bypath(&raw, tree, path.c_str());
  if (result == GIT_ENOTFOUND) return nullptr;
  check_git(result, "looking up " + path);
  return TreeEntryHandle(raw);
}

// Only regular and executable blobs: symbolic links (blob type, link mode) and submodules (commit
// type) are left out.
bool is_plain_file(const git_tree_entry* entry) {
  const auto mode = git_tree_entry_filemode(entry);
  return git_tree_entry_type(entry) == GIT_OBJECT_BLOB &&
         (mode == GIT_FILEMODE_BLOB || mode == GIT_FILEMODE_BLOB_EXECUTABLE);
}

}  // namespace

Repository::Repository(const std::filesystem::path& folder) {
  // Objects and the branch reference reach the disk before a write is answered.
  check_git(git_libgit2_opts(GIT_OPT_ENABLE_FSYNC_GITDIR, 1), "enabling fsync");
  repo_ = is_missing_or_empty(folder) ? create_repository(folder) : open_repository(folder);
  const std::filesystem::path git_dir = git_repository_path(repo_.get());
  // The process lock is taken before any lock file is removed, since removing them is only sound
  // while no other store writes.
  process_lock_ = std::make_unique<ProcessLock>(git_dir / "plotnix-store.lock");
  remove_stale_branch_locks();
  // head_ stays nullopt while main has no commit.
  if (const auto tip = read_branch_tip()) head_ = oid_to_hex(*tip);
}

void Repository::remove_stale_branch_locks() const {
  // A store killed while moving main leaves the reference's lock file behind, which would
  // refuse every later write. Holding the process lock, no other store is writing, so a
  // lock file found now is stale; the reference itself still names the last accepted commit.
  const std::filesystem::path git_dir = git_repository_path(repo_.get());
  // Both the loose reference's lock and the packed-refs lock can block an update of main.
  for (const auto& lock_file : {git_dir / "refs" / "heads" / "main.lock", git_dir / "packed-refs.lock"}) {
    std::error_code error;
    if (std::filesystem::remove(lock_file, error))
      std::fprintf(stderr, "plotnix-store: removed stale %s\n", lock_file.c_str());
  }
}

std::optional<std::string> Repository::head() const {
  std::lock_guard lock(head_mutex_);
  return head_;
}

void Repository::remember_head(const std::string& commit_id) {
  std::lock_guard lock(head_mutex_);
  head_ = commit_id;
}

std::optional<git_oid> Repository::read_branch_tip() const {
  git_oid id;
  const int result = git_reference_name_to_id(&id, repo_.get(), kBranchRef);
  if (result == GIT_ENOTFOUND) return std::nullopt;
  check_git(result, "reading main");
  return id;
}

TreeHandle Repository::tree_of(const std::optional<git_oid>& commit_id) const {
  // No commit gives a null tree, which entry_at treats as holding nothing.
  if (!commit_id) return nullptr;
  git_commit* commit_raw = nullptr;
  check_git(git_commit_lookup(&commit_raw, repo_.get(), &*commit_id), "reading a commit");
  const CommitHandle commit(commit_raw);
  git_tree* tree_raw = nullptr;
  check_git(git_commit_tree(&tree_raw, commit.get()), "reading a commit's tree");
  return TreeHandle(tree_raw);
}

// Reads only the object's header, so a large blob is never loaded to learn its size; the caller
// holds git_mutex_.
std::uint64_t Repository::object_size(const git_oid& id, const std::string& what) const {
  git_odb* odb_raw = nullptr;
  check_git(git_repository_odb(&odb_raw, repo_.get()), "opening the object database");
  const OdbHandle odb(odb_raw);
  std::size_t size = 0;
  git_object_t type;
  check_git(git_odb_read_header(&size, &type, odb.get(), &id), "reading the size of " + what);
  return size;
}

std::optional<BlobRef> Repository::find_file(const std::string& commit_id,
                                             const std::string& path) const {
  const auto item = find_item(commit_id, path);
  if (!item || item->kind != ItemKind::File) return std::nullopt;
  return BlobRef{item->id, item->size};
}

std::optional<StoredItem> Repository::find_item(const std::string& commit_id,
                                                const std::string& path) const {
  // A malformed id yields nullopt before any git call; a well-formed id of an unknown commit is
  // reported by check_git inside tree_of instead.
  const auto commit = oid_from_hex(commit_id);
  if (!commit) return std::nullopt;
  std::lock_guard lock(git_mutex_);
  const auto tree = tree_of(commit);
  // The empty path names the root tree itself.
  if (path.empty()) return StoredItem{ItemKind::Folder, oid_to_hex(*git_tree_id(tree.get())), 0};
  const auto entry = entry_at(tree.get(), path);
  if (!entry) return std::nullopt;
  const auto& id = *git_tree_entry_id(entry.get());
  if (git_tree_entry_type(entry.get()) == GIT_OBJECT_TREE) return StoredItem{ItemKind::Folder, oid_to_hex(id), 0};
  if (!is_plain_file(entry.get())) return std::nullopt;
  return StoredItem{ItemKind::File, oid_to_hex(id), object_size(id, path)};
}

// Each file costs one header read for its size; links and submodules produce no entry, so the
// count can be below git_tree_entrycount.
std::vector<FolderEntry> Repository::list_folder(const std::string& tree_id) const {
  const auto id = oid_from_hex(tree_id);
  if (!id) return {};
  std::lock_guard lock(git_mutex_);
  git_tree* raw = nullptr;
  const int result = git_tree_lookup(&raw, repo_.get(), &*id);
  if (result == GIT_ENOTFOUND) return {};
  check_git(result, "reading tree " + tree_id);
  const TreeHandle tree(raw);
  std::vector<FolderEntry> entries;
  const auto count = git_tree_entrycount(tree.get());
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto* entry = git_tree_entry_byindex(tree.get(), i);
    const auto& entry_id = *git_tree_entry_id(entry);
    const std::string name = git_tree_entry_name(entry);
    if (git_tree_entry_type(entry) == GIT_OBJECT_TREE)
      entries.push_back({name, {ItemKind::Folder, oid_to_hex(entry_id), 0}});
    else if (is_plain_file(entry))
      entries.push_back({name, {ItemKind::File, oid_to_hex(entry_id), object_size(entry_id, name)}});
  }
  return entries;
}

std::optional<std::string> Repository::read_blob(const std::string& blob_id) const {
  const auto id = oid_from_hex(blob_id);
  if (!id) return std::nullopt;
  std::lock_guard lock(git_mutex_);
  git_blob* raw = nullptr;
  const int result = git_blob_lookup(&raw, repo_.get(), &*id);
  if (result == GIT_ENOTFOUND) return std::nullopt;
  check_git(result, "reading blob " + blob_id);
  const BlobHandle blob(raw);
  return std::string(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                     static_cast<std::size_t>(git_blob_rawsize(blob.get())));
}

// git_mutex_ is held only to fetch the object database; the stream receives the mutex to take for
// each later read, and OdbHandle drops this reference on return.
std::unique_ptr<BlobStream> Repository::open_blob(const std::string& blob_id) const {
  const auto id = oid_from_hex(blob_id);
  if (!id) return nullptr;
  git_odb* odb_raw = nullptr;
  {
    std::lock_guard lock(git_mutex_);
    check_git(git_repository_odb(&odb_raw, repo_.get()), "opening the object database");
  }
  const OdbHandle odb(odb_raw);  // the stream keeps its own reference to the database
  return BlobStream::open(odb.get(), *id, git_mutex_);
}

std::optional<std::uint64_t> Repository::blob_size(const std::string& blob_id) const {
  const auto id = oid_from_hex(blob_id);
  if (!id) return std::nullopt;
  std::lock_guard lock(git_mutex_);
  git_odb* odb_raw = nullptr;
  check_git(git_repository_odb(&odb_raw, repo_.get()), "opening the object database");
  const OdbHandle odb(odb_raw);
  std::size_t size = 0;
  git_object_t type;
  const int result = git_odb_read_header(&size, &type, odb.get(), &*id);
  // An existing object that is not a blob (a tree or commit with that id) is reported as absent,
  // like a missing one.
  if (result == GIT_ENOTFOUND || (result >= 0 && type != GIT_OBJECT_BLOB)) return std::nullopt;
  check_git(result, "reading blob " + blob_id);
  return size;
}

// Each prefix before a slash must be a folder or absent: for "uploads/a/b.png", "uploads" and then
// "uploads/a" are checked, and a file at either gives NotAFile. Absent prefixes are fine, because
// the upsert creates them.
std::optional<WriteOutcome> Repository::check_write(git_tree* tree, const FileWrite& write) const {
  for (auto slash = write.path.find('/'); slash != std::string::npos;
       slash = write.path.find('/', slash + 1)) {
    const auto folder = entry_at(tree, write.path.substr(0, slash));
    if (folder && git_tree_entry_type(folder.get()) != GIT_OBJECT_TREE)
      return WriteOutcome::NotAFile;
  }
  const auto existing = entry_at(tree, write.path);
  if (!existing) return std::nullopt;  // a new file: any given sha is ignored
  if (!is_plain_file(existing.get())) return WriteOutcome::NotAFile;
  if (!write.expected_sha) return WriteOutcome::ShaMissing;
  // The given sha is lowercased before comparison with the entry's hex id, so a sha written in
  // capitals still matches.
  if (to_lower(*write.expected_sha) != oid_to_hex(*git_tree_entry_id(existing.get())))
    return WriteOutcome::ShaMismatch;
  return std::nullopt;
}

std::optional<CommitRecord> Repository::commit_file(git_tree* baseline,
                                                    const std::optional<git_oid>& parent,
                                                    const FileWrite& write) {
  // The blob is stored before the tree is built; if git then refuses the path, it stays in the
  // database unreferenced.
  git_oid blob_id;
  check_git(git_blob_create_from_buffer(&blob_id, repo_.get(), write.bytes.data(),
                                        write.bytes.size()),
            "storing the bytes of " + write.path);

  TreeHandle empty;
  // With no commit yet there is no tree to update, so an empty tree is written and used as the
  // base.
  if (baseline == nullptr) {
    git_treebuilder* builder_raw = nullptr;
    check_git(git_treebuilder_new(&builder_raw, repo_.get(), nullptr), "starting a tree");
    const TreeBuilderHandle builder(builder_raw);
    git_oid empty_id;
    check_git(git_treebuilder_write(&empty_id, builder.get()), "writing the empty tree");
    git_tree* empty_raw = nullptr;
    check_git(git_tree_lookup(&empty_raw, repo_.get(), &empty_id), "reading the empty tree");
    empty.reset(empty_raw);
    baseline = empty.get();
  }
  // Upserting by full path builds every missing subfolder's tree on the way.
  git_tree_update update{};
  update.action = GIT_TREE_UPDATE_UPSERT;
  update.id = blob_id;
  // The mode is always a plain blob, so replacing an executable file stores it as non-executable.
  update.filemode = GIT_FILEMODE_BLOB;
  update.path = write.path.c_str();
  git_oid tree_id;
  const int built = git_tree_create_updated(&tree_id, repo_.get(), baseline, 1, &update);
  // Errors of the tree class are taken as a refused name (InvalidName in write_file); every other
  // failure goes to check_git.
  if (built < 0 && git_error_last() != nullptr && git_error_last()->klass == GIT_ERROR_TREE)
    return std::nullopt;  // a name git does not take in a tree; the stray blob is harmless
  check_git(built, "building the tree for " + write.path);
  git_tree* tree_raw = nullptr;
  check_git(git_tree_lookup(&tree_raw, repo_.get(), &tree_id), "reading the new tree");
  const TreeHandle tree(tree_raw);

  // Author and committer share one signature with offset 0, and the same time becomes record.time.
  const auto now = static_cast<git_time_t>(std::time(nullptr));
  git_signature* signature_raw = nullptr;
  check_git(git_signature_new(&signature_raw, kAuthorName, kAuthorEmail, now, 0),
            "making the commit identity");
  const SignatureHandle signature(signature_raw);

  CommitHandle parent_commit;
  if (parent) {
    git_commit* raw = nullptr;
    check_git(git_commit_lookup(&raw, repo_.get(), &*parent), "reading the parent commit");
    parent_commit.reset(raw);
  }
  // Without a parent the array holds a null pointer, but the count passed is 0, so it is never
  // read.
  const git_commit* parents[] = {parent_commit.get()};
  git_oid commit_id;
  // No reference is given to update, so the commit exists without moving main; write_file moves
  // main only after syncing.
  check_git(git_commit_create(&commit_id, repo_.get(), nullptr, signature.get(), signature.get(),
                              nullptr, write.message.c_str(), tree.get(), parent ? 1 : 0,
                              parents),
            "committing " + write.path);

  CommitRecord record;
  record.commit_id = oid_to_hex(commit_id);
  record.tree_id = oid_to_hex(tree_id);
  if (parent) record.parent_id = oid_to_hex(*parent);
  record.blob = {oid_to_hex(blob_id), write.bytes.size()};
  record.message = write.message;
  record.time = now;
  return record;
}

WriteResult Repository::write_file(const FileWrite& write) {
  std::lock_guard lock(git_mutex_);
  // The reference on disk is the truth; it also notices another program's commits.
  const auto tip = read_branch_tip();
  if (tip) remember_head(oid_to_hex(*tip));
  const auto tree = tree_of(tip);
  if (const auto refusal = check_write(tree.get(), write)) return {*refusal, {}, {}, {}};

  // Looked up before committing, so the outcome says whether the path was new (Created) or
  // replaced (Replaced).
  const bool existed = entry_at(tree.get(), write.path) != nullptr;
  auto record = commit_file(tree.get(), tip, write);
  if (!record) return {WriteOutcome::InvalidName, {}, {}, {}};
  // The objects folder is synced before main moves, so main never names objects whose folder a
  // power loss could drop.
  sync_object_folders();
  git_oid commit_id;
  git_oid_fromstr(&commit_id, record->commit_id.c_str());
  git_reference* ref_raw = nullptr;
  // The reflog gets "commit: " and only the message's first line.
  const std::string log_message = "commit: " + write.message.substr(0, write.message.find('\n'));
  // With a tip, the forced update succeeds only while main still equals the tip read; without one,
  // force 0 fails if main has been created meanwhile. Either failure is reported as BranchMoved.
  const int result =
      tip ? git_reference_create_matching(&ref_raw, repo_.get(), kBranchRef, &commit_id, 1,
                                          &*tip, log_message.c_str())
          : git_reference_create(&ref_raw, repo_.get(), kBranchRef, &commit_id, 0,
                                 log_message.c_str());
  const ReferenceHandle ref(ref_raw);
  if (result == GIT_EMODIFIED || result == GIT_EEXISTS) {
    // main is read again to report where it moved and to refresh head_.
    const auto moved_to = read_branch_tip();
    if (moved_to) remember_head(oid_to_hex(*moved_to));
    return {WriteOutcome::BranchMoved, {}, moved_to ? oid_to_hex(*moved_to) : std::string(),
            tip ? oid_to_hex(*tip) : std::string()};
  }
  check_git(result, "moving main to the new commit");
  // head_ changes only after the reference on disk has moved.
  remember_head(record->commit_id);
  return {existed ? WriteOutcome::Replaced : WriteOutcome::Created, std::move(*record), {}, {}};
}

void Repository::sync_object_folders() const {
  // libgit2 syncs each object file and the folder holding it, but not the objects folder in
  // which it made a new one; without this a power loss could drop a folder that the moved
  // branch needs.
  const auto objects = std::filesystem::path(git_repository_path(repo_.get())) / "objects";
  const int fd = ::open(objects.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  // errno is saved before close can overwrite it; it comes from whichever of open or fsync failed.
  const int error = errno;
  if (fd >= 0) ::close(fd);
  if (!synced) throw std::runtime_error("syncing " + objects.string() + ": " + std::strerror(error));
}

}  // namespace plotnix::store
