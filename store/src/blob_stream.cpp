/*
 * Wraps one libgit2 blob either as an object-database read stream or, when no stream can be
 * opened, as the object read whole. open chooses the form and read serves byte ranges from either
 * one. Every libgit2 call, including the frees in the destructor, runs under the shared git mutex.
 * In stream form, position_ records how far the stream has got, so the requested ranges must move
 * forward.
 */
#include "blob_stream.h"

#include <algorithm>
#include <vector>

namespace plotnix::store {

std::unique_ptr<BlobStream> BlobStream::open(git_odb* odb, const git_oid& id, std::mutex& git_mutex) {
  std::lock_guard lock(git_mutex);
  git_odb_stream* stream = nullptr;
  std::size_t size = 0;
  git_object_t type = GIT_OBJECT_INVALID;
  // When no read stream opens, the object is read whole below instead.
  if (git_odb_open_rstream(&stream, &size, &type, odb, &id) == 0) {
    // An object that is not a blob is freed and reported as missing.
    if (type != GIT_OBJECT_BLOB) {
      git_odb_stream_free(stream);
      return nullptr;
    }
    // The constructor is private, so the object is made with new rather than make_unique.
    std::unique_ptr<BlobStream> blob(new BlobStream(git_mutex, size));
    blob->stream_ = stream;
    return blob;
  }
  git_odb_object* whole = nullptr;
  if (git_odb_read(&whole, odb, &id) != 0) return nullptr;
  if (git_odb_object_type(whole) != GIT_OBJECT_BLOB) {
    git_odb_object_free(whole);
    return nullptr;
  }
  std::unique_ptr<BlobStream> blob(new BlobStream(git_mutex, git_odb_object_size(whole)));
  blob->whole_ = whole;
  return blob;
}

BlobStream::~BlobStream() {
  std::lock_guard lock(git_mutex_);
  if (stream_ != nullptr) git_odb_stream_free(stream_);
  if (whole_ != nullptr) git_odb_object_free(whole_);
}

long BlobStream::next(char* buffer, std::size_t capacity) {
  std::lock_guard lock(git_mutex_);
  return git_odb_stream_read(stream_, buffer, capacity);
}

bool BlobStream::read(std::uint64_t offset, std::size_t length,
                      const std::function<bool(std::string_view)>& sink) {
  // An offset equal to the size is allowed and hands the sink an empty range in whole form.
  if (offset > size_) return false;
  // The length is clamped to the blob's end: with size 100, offset 90 and length 50, end is 100.
  const auto end = offset + std::min<std::uint64_t>(length, size_ - offset);
  if (whole_ != nullptr) {
    const auto* data = static_cast<const char*>(git_odb_object_data(whole_));
    return sink(std::string_view(data + offset, static_cast<std::size_t>(end - offset)));
  }
  // A stream cannot rewind, so an offset behind bytes already read fails.
  if (offset < position_) return false;
  constexpr std::size_t kPiece = 64 * 1024;
  std::vector<char> buffer(kPiece);
  while (position_ < end) {
    // Up to `offset` the bytes are read only to be skipped.
    const bool skipping = position_ < offset;
    // While skipping, a read stops at `offset` so that no piece straddles the wanted bytes: from
    // position 0 with offset 100000, it reads 65536 bytes and then 34464.
    const auto wanted = std::min<std::uint64_t>(kPiece, (skipping ? offset : end) - position_);
    const auto got = next(buffer.data(), static_cast<std::size_t>(wanted));
    // A stream that ends before `end` counts as a failure, like a read error.
    if (got <= 0) return false;
    position_ += static_cast<std::uint64_t>(got);
    if (!skipping && !sink(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return false;
  }
  return true;
}

}  // namespace plotnix::store
