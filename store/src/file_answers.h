#pragma once
// The JSON bodies of the contents API: file answers, write answers and blob answers,
// with links that point back at this store.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api_answers.h"
#include "repository.h"

namespace plotnix::store {

// Where this store is reached and which repository it serves.
struct ApiSite {
  std::string base_url;  // e.g. http://127.0.0.1:47615, no trailing "/"
  std::string owner;
  std::string name;

  std::string contents_url(std::string_view path) const;
  std::string blob_url(std::string_view sha) const;
  std::string raw_url(std::string_view path) const;
  std::string commit_url(std::string_view sha) const;
  std::string tree_url(std::string_view sha) const;
  std::string documentation_url() const;
};

// The members every description of a stored file carries, in the hosted service's order.
OrderedJson file_description(const ApiSite& site, std::string_view path, const BlobRef& blob);

// The read answer. `bytes` is the file's content; it is left out (empty `content`, encoding
// "none") when the file is larger than `inline_limit`, and may then be null.
std::string file_answer_text(const ApiSite& site, std::string_view path, const BlobRef& blob,
                             const std::string* bytes, std::uint64_t inline_limit);

// The write answer: the new file's description and its commit.
OrderedJson write_answer(const ApiSite& site, std::string_view path, const CommitRecord& commit);

OrderedJson blob_answer(const ApiSite& site, const BlobRef& blob, std::string_view bytes);

// Percent-encodes a path for use in an address, keeping "/" between segments.
std::string encode_path(std::string_view path);

}  // namespace plotnix::store
