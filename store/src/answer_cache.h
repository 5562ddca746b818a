#pragma once
// Read answers prepared once per stored version. Clients poll the same few files and the
// root listing every second, so a read of an unchanged file or folder must neither walk the
// tree nor encode again: an entry resolved at the current tip of main is used as it is, and
// after main moves an entry whose path still holds the same blob or tree keeps its prepared
// body. The cache holds at most
// a fixed number of entries and bytes; the least recently used entries leave first.
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "file_answers.h"
#include "repository.h"

namespace plotnix::store {

struct ResolvedItem {
  StoredItem item;
  std::string etag;
  bool is_file() const { return item.kind == ItemKind::File; }
  BlobRef blob() const { return {item.id, item.size}; }
};

struct AnswerCacheLimits {
  std::size_t entries = 4096;
  std::size_t bytes = 32u * 1024 * 1024;  // paths and prepared bodies together
};

class AnswerCache {
 public:
  AnswerCache(const Repository& repository, ApiSite site, std::uint64_t inline_limit,
              AnswerCacheLimits limits = {});

  // The file or folder stored at `path` ("" for the root) at the tip of main, or nullopt
  // when there is none.
  std::optional<ResolvedItem> resolve(const std::string& path);

  // The read answer body for `resolved`, as resolved for `path`: a file answer, or a
  // folder's listing.
  std::shared_ptr<const std::string> contents_body(const std::string& path,
                                                   const ResolvedItem& resolved);

  // What the cache holds now.
  std::size_t entry_count() const;
  std::size_t byte_count() const;

 private:
  struct Entry {
    std::optional<std::string> head;  // tip of main the entry was resolved at
    std::optional<ResolvedItem> resolved;
    std::shared_ptr<const std::string> body;
    std::list<std::string>::iterator use;  // its place in uses_
  };

  static std::size_t cost_of(const std::string& path, const Entry& entry);
  Entry* find(const std::string& path);  // marks the entry used; under mutex_
  void set_body(const std::string& path, Entry& entry, std::shared_ptr<const std::string> body);
  void evict();
  std::string prepare_body(const std::string& path, const ResolvedItem& resolved) const;

  const Repository& repository_;
  const ApiSite site_;
  const std::uint64_t inline_limit_;
  const AnswerCacheLimits limits_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> uses_;  // paths, most recently used first
  std::size_t bytes_ = 0;
};

}  // namespace plotnix::store
