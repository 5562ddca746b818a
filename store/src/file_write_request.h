#pragma once
// The JSON body of a file write (message, content in Base64, optional sha and branch), read
// into the write it asks for or the message that refuses it.
#include <optional>
#include <string>

#include "repository.h"

namespace plotnix::store {

struct ParsedWrite {
  std::optional<FileWrite> write;
  std::string error;  // the hosted service's validation message, when refused
};

// Takes the body over, so its memory is given back once it is parsed.
ParsedWrite parse_write_request(const std::string& path, std::string body);

// The message for a member the write needs and lacks.
std::string missing_member(const char* member);

}  // namespace plotnix::store
