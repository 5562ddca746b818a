#pragma once
// A blob's bytes read front to back a piece at a time, so a raw file is answered without a
// copy of the whole blob per request: a loose object is inflated as it is read (a packed one,
// which git only makes when someone packs the repository, is read whole once).
#include <git2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace plotnix::store {

class BlobStream {
 public:
  // Opens the blob `id` of `odb`; nullptr when there is no such blob. Every libgit2 call,
  // freeing included, holds `git_mutex`.
  static std::unique_ptr<BlobStream> open(git_odb* odb, const git_oid& id, std::mutex& git_mutex);
  ~BlobStream();
  BlobStream(const BlobStream&) = delete;
  BlobStream& operator=(const BlobStream&) = delete;

  std::uint64_t size() const { return size_; }

  // Hands up to `length` bytes starting at `offset` to `sink`. On a loose object offsets only
  // move forward: bytes before `offset` that were not read yet are skipped. False on a read
  // error, an offset before the bytes already read, or when `sink` returns false.
  bool read(std::uint64_t offset, std::size_t length, const std::function<bool(std::string_view)>& sink);

 private:
  BlobStream(std::mutex& git_mutex, std::uint64_t size) : git_mutex_(git_mutex), size_(size) {}
  // The next bytes of the loose object, at most `capacity`; 0 at the end, negative on an error.
  long next(char* buffer, std::size_t capacity);

  std::mutex& git_mutex_;
  const std::uint64_t size_;
  std::uint64_t position_ = 0;
  git_odb_stream* stream_ = nullptr;  // a loose object, inflated piece by piece
  git_odb_object* whole_ = nullptr;   // otherwise the object read whole
};

}  // namespace plotnix::store
