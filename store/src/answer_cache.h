#pragma once
// Read answers prepared once per stored version. Clients poll the same few files every
// second, so a read of an unchanged file must neither walk the tree nor encode again:
// an entry resolved at the current tip of main is used as it is, and after main moves an
// entry whose path still holds the same blob keeps its prepared body.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "file_answers.h"
#include "repository.h"

namespace plotnix::store {

struct ResolvedFile {
  BlobRef blob;
  std::string etag;
};

class AnswerCache {
 public:
  AnswerCache(const Repository& repository, ApiSite site, std::uint64_t inline_limit);

  // The file stored at `path` at the tip of main, or nullopt when there is none.
  std::optional<ResolvedFile> resolve(const std::string& path);

  // The read answer body for `file`, as resolved for `path`.
  std::shared_ptr<const std::string> contents_body(const std::string& path,
                                                   const ResolvedFile& file);

 private:
  struct Entry {
    std::optional<std::string> head;  // tip of main the entry was resolved at
    std::optional<ResolvedFile> file;
    std::shared_ptr<const std::string> body;
  };

  const Repository& repository_;
  const ApiSite site_;
  const std::uint64_t inline_limit_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace plotnix::store
