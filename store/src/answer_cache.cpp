#include "answer_cache.h"

namespace plotnix::store {
namespace {

// Roughly what an entry costs beside its path and body: the map node, the list node and
// the resolved file.
constexpr std::size_t kEntryOverhead = 256;

}  // namespace

AnswerCache::AnswerCache(const Repository& repository, ApiSite site, std::uint64_t inline_limit,
                         AnswerCacheLimits limits)
    : repository_(repository), site_(std::move(site)), inline_limit_(inline_limit), limits_(limits) {}

std::size_t AnswerCache::cost_of(const std::string& path, const Entry& entry) {
  return kEntryOverhead + path.size() + (entry.body ? entry.body->size() : 0);
}

AnswerCache::Entry* AnswerCache::find(const std::string& path) {
  const auto found = entries_.find(path);
  if (found == entries_.end()) return nullptr;
  uses_.splice(uses_.begin(), uses_, found->second.use);
  return &found->second;
}

void AnswerCache::set_body(const std::string& path, Entry& entry,
                           std::shared_ptr<const std::string> body) {
  bytes_ -= cost_of(path, entry);
  entry.body = std::move(body);
  bytes_ += cost_of(path, entry);
}

void AnswerCache::evict() {
  while (!uses_.empty() && (entries_.size() > limits_.entries || bytes_ > limits_.bytes)) {
    const auto found = entries_.find(uses_.back());
    bytes_ -= cost_of(found->first, found->second);
    entries_.erase(found);
    uses_.pop_back();
  }
}

std::optional<ResolvedFile> AnswerCache::resolve(const std::string& path) {
  const auto head = repository_.head();
  {
    std::lock_guard lock(mutex_);
    if (const auto* entry = find(path); entry != nullptr && entry->head == head) return entry->file;
  }
  std::optional<ResolvedFile> file;
  if (head) {
    if (auto blob = repository_.find_file(*head, path))
      file = ResolvedFile{*blob, etag_for(blob->id)};
  }
  std::lock_guard lock(mutex_);
  auto* entry = find(path);
  if (entry == nullptr) {
    uses_.push_front(path);
    entry = &entries_.emplace(path, Entry{{}, {}, {}, uses_.begin()}).first->second;
    bytes_ += cost_of(path, *entry);
  }
  const bool same_version = entry->file.has_value() == file.has_value() &&
                            (!file || entry->file->blob == file->blob);
  if (!same_version) set_body(path, *entry, nullptr);
  entry->head = head;
  entry->file = file;
  evict();
  return file;
}

std::shared_ptr<const std::string> AnswerCache::contents_body(const std::string& path,
                                                              const ResolvedFile& file) {
  {
    std::lock_guard lock(mutex_);
    if (const auto* entry = find(path);
        entry != nullptr && entry->body && entry->file && entry->file->blob == file.blob)
      return entry->body;
  }
  std::optional<std::string> bytes;
  if (file.blob.size <= inline_limit_) bytes = repository_.read_blob(file.blob.id);
  auto body = std::make_shared<const std::string>(
      file_answer_text(site_, path, file.blob, bytes ? &*bytes : nullptr, inline_limit_));
  std::lock_guard lock(mutex_);
  if (auto* entry = find(path); entry != nullptr && entry->file && entry->file->blob == file.blob) {
    set_body(path, *entry, body);
    evict();
  }
  return body;
}

std::size_t AnswerCache::entry_count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::size_t AnswerCache::byte_count() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace plotnix::store
