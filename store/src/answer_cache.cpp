/*
 * Keeps, per path, what the path resolved to at a tip of main and the body prepared for it, in a
 * map keyed by path beside a list of paths ordered by use. resolve redoes the resolution when the
 * tip differs, but drops the body only when the stored item changed. contents_body prepares the
 * body outside the lock and keeps it only while the entry still holds that item, so it caches only
 * after resolve has created the entry. Every store is followed by evict.
 */
#include "answer_cache.h"

#include "folder_answers.h"

namespace plotnix::store {
namespace {

// Roughly what an entry costs beside its path and body: the map node, the list node and
// the resolved file.
constexpr std::size_t kEntryOverhead = 256;

}  // namespace

AnswerCache::AnswerCache(const Repository& repository, ApiSite site, std::uint64_t inline_limit,
                         AnswerCacheLimits limits)
    : repository_(repository), site_(std::move(site)), inline_limit_(inline_limit), limits_(limits) {}

// For example, path "a.txt" with a 1000-byte body costs 256 + 5 + 1000 = 1261.
std::size_t AnswerCache::cost_of(const std::string& path, const Entry& entry) {
  return kEntryOverhead + path.size() + (entry.body ? entry.body->size() : 0);
}

AnswerCache::Entry* AnswerCache::find(const std::string& path) {
  const auto found = entries_.find(path);
  if (found == entries_.end()) return nullptr;
  // splice moves the node to the front without invalidating the iterator that Entry keeps.
  uses_.splice(uses_.begin(), uses_, found->second.use);
  return &found->second;
}

void AnswerCache::set_body(const std::string& path, Entry& entry,
                           std::shared_ptr<const std::string> body) {
  // The old cost is removed before the swap and the new one added after, so bytes_ stays the sum
  // of all entries' costs.
  bytes_ -= cost_of(path, entry);
  entry.body = std::move(body);
  bytes_ += cost_of(path, entry);
}

void AnswerCache::evict() {
  // Removes from the back, the least recently used. An entry costlier than the whole byte limit
  // leaves too, even one just stored, so callers return their own copies rather than the entry's.
  while (!uses_.empty() && (entries_.size() > limits_.entries || bytes_ > limits_.bytes)) {
    const auto found = entries_.find(uses_.back());
    bytes_ -= cost_of(found->first, found->second);
    entries_.erase(found);
    uses_.pop_back();
  }
}

std::optional<ResolvedItem> AnswerCache::resolve(const std::string& path) {
  // The repository is read without the mutex, so two threads may resolve one path at once; the
  // later store just writes its own result.
  const auto head = repository_.head();
  {
    std::lock_guard lock(mutex_);
    if (const auto* entry = find(path); entry != nullptr && entry->head == head) return entry->resolved;
  }
  std::optional<ResolvedItem> resolved;
  if (head) {
    if (auto item = repository_.find_item(*head, path)) resolved = ResolvedItem{*item, etag_for(item->id)};
  }
  std::lock_guard lock(mutex_);
  auto* entry = find(path);
  if (entry == nullptr) {
    uses_.push_front(path);
    // A new entry starts with no head, resolution or body, and its path's cost is counted at once.
    entry = &entries_.emplace(path, Entry{{}, {}, {}, uses_.begin()}).first->second;
    bytes_ += cost_of(path, *entry);
  }
  // The body survives a move of main when the path still has no item, or has an equal item.
  const bool same_version = entry->resolved.has_value() == resolved.has_value() &&
                            (!resolved || entry->resolved->item == resolved->item);
  if (!same_version) set_body(path, *entry, nullptr);
  entry->head = head;
  entry->resolved = resolved;
  evict();
  return resolved;
}

std::string AnswerCache::prepare_body(const std::string& path, const ResolvedItem& resolved) const {
  if (!resolved.is_file())
    return folder_listing_text(site_, path, repository_.list_folder(resolved.item.id));
  const auto blob = resolved.blob();
  std::optional<std::string> bytes;
  // Only blobs within the inline limit are read; a larger one reaches file_answer_text as a null
  // pointer.
  if (blob.size <= inline_limit_) bytes = repository_.read_blob(blob.id);
  return file_answer_text(site_, path, blob, bytes ? &*bytes : nullptr, inline_limit_);
}

std::shared_ptr<const std::string> AnswerCache::contents_body(const std::string& path,
                                                              const ResolvedItem& resolved) {
  const auto holds = [&](const Entry* entry) {
    return entry != nullptr && entry->resolved && entry->resolved->item == resolved.item;
  };
  {
    std::lock_guard lock(mutex_);
    if (const auto* entry = find(path); holds(entry) && entry->body) return entry->body;
  }
  auto body = std::make_shared<const std::string>(prepare_body(path, resolved));
  std::lock_guard lock(mutex_);
  // If resolve changed the entry's item while the body was being prepared, the body is still
  // returned but not stored.
  if (auto* entry = find(path); holds(entry)) {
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
