#include "answer_cache.h"

namespace plotnix::store {
namespace {

// Paths are few (the page reads about twenty files); the bound only stops a client that
// reads many different paths from growing the cache without end.
constexpr std::size_t kMaxEntries = 4096;

}  // namespace

AnswerCache::AnswerCache(const Repository& repository, ApiSite site, std::uint64_t inline_limit)
    : repository_(repository), site_(std::move(site)), inline_limit_(inline_limit) {}

std::optional<ResolvedFile> AnswerCache::resolve(const std::string& path) {
  const auto head = repository_.head();
  {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(path);
    if (found != entries_.end() && found->second.head == head) return found->second.file;
  }
  std::optional<ResolvedFile> file;
  if (head) {
    if (auto blob = repository_.find_file(*head, path))
      file = ResolvedFile{*blob, etag_for(blob->id)};
  }
  std::lock_guard lock(mutex_);
  if (entries_.size() >= kMaxEntries) entries_.clear();
  auto& entry = entries_[path];
  const bool same_version = entry.file.has_value() == file.has_value() &&
                            (!file || entry.file->blob == file->blob);
  if (!same_version) entry.body.reset();
  entry.head = head;
  entry.file = file;
  return file;
}

std::shared_ptr<const std::string> AnswerCache::contents_body(const std::string& path,
                                                              const ResolvedFile& file) {
  {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(path);
    if (found != entries_.end() && found->second.body && found->second.file &&
        found->second.file->blob == file.blob)
      return found->second.body;
  }
  std::optional<std::string> bytes;
  if (file.blob.size <= inline_limit_) bytes = repository_.read_blob(file.blob.id);
  auto body = std::make_shared<const std::string>(
      file_answer_text(site_, path, file.blob, bytes ? &*bytes : nullptr, inline_limit_));
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(path);
  if (found != entries_.end() && found->second.file && found->second.file->blob == file.blob)
    found->second.body = body;
  return body;
}

}  // namespace plotnix::store
