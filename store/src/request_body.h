#pragma once
// Request bodies read against a limit: a declared length over the limit is refused before
// the first byte is read, and bytes are counted while reading (chunked bodies too), so a
// refused body never takes more memory than the limit.
#include <httplib.h>

#include <cstddef>
#include <optional>
#include <string>

namespace plotnix::store {

struct BodyRead {
  std::optional<std::string> bytes;  // the whole body, when within the limit
  int status = 200;                  // otherwise 413 (too large), 415 (a form) or 400 (unreadable)
  std::string reason;
};

// True when Content-Length names more bytes than `limit`.
bool declares_more_than(const httplib::Request& req, std::size_t limit);

// Reads the body whole, whatever its declared type, stopping at `limit` bytes. Form bodies
// (multipart) are refused unread: the library would take them apart instead of handing
// over their bytes.
BodyRead read_body(const httplib::Request& req, const httplib::ContentReader& reader, std::size_t limit);

}  // namespace plotnix::store
