#pragma once
// Standard Base64 (RFC 4648, "+" and "/", "=" padding) for the contents API.
#include <optional>
#include <string>
#include <string_view>

namespace plotnix::store {

// One line, no line breaks.
std::string base64_encode(std::string_view bytes);

// Broken into lines of `line_length` characters, with a line feed after every line
// including the last one, the form the hosted service answers with. Empty input gives "".
std::string base64_encode_lines(std::string_view bytes, std::size_t line_length = 60);

// Decodes Base64, skipping ASCII white space. Padding may be left out, but when present
// it must close the text. Any other character, or a length no Base64 text can have,
// gives nullopt.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace plotnix::store
