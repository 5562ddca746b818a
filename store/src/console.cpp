/*
 * Writes whole lines to standard output under a process-wide lock. It also prepares text for one
 * console line by walking it as UTF-8: utf8_at decodes one sequence and rejects bad lead bytes,
 * truncated or non-continuation bytes, overlong forms, surrogates and values above U+10FFFF.
 * printable turns each rejected byte, and each listed control character, into "?".
 */
#include "console.h"

#include <cstdio>
#include <mutex>

namespace plotnix::store {
namespace {

// The length of the well-formed UTF-8 sequence at `text[at]` and its code point, or a
// length of 0 when none starts there.
std::pair<std::size_t, char32_t> utf8_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const auto b0 = byte(0);
  // An ASCII byte is its own code point.
  if (b0 < 0x80) return {1, b0};
  std::size_t length = 0;
  char32_t code = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) { length = 2; code = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { length = 3; code = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { length = 4; code = b0 & 0x07; min = 0x10000; }
  else return {0, 0};
  // A sequence cut off by the end of the text is rejected.
  if (at + length > text.size()) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0, 0};
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // Overlong forms fail the minimum: C0 80 decodes to 0, which is below 0x80.
  const bool well_formed = code >= min && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
  return well_formed ? std::pair{length, code} : std::pair<std::size_t, char32_t>{0, 0};
}

bool is_unsafe(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) ||          // C0, DEL, C1
         c == 0x061C || c == 0x200E || c == 0x200F ||       // bidirectional marks
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||  // embeddings, isolates
         c == 0x2028 || c == 0x2029;                         // line and paragraph separators
}

}  // namespace

void print_line(std::string_view line) {
  // The function-local static is initialised once, even with threads, so all callers share one
  // lock.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto [length, code] = utf8_at(text, at);
    if (length == 0 || is_unsafe(code)) {
      out += '?';
      // An ill-formed byte advances by one, so a valid sequence after it is still kept. A listed
      // character is replaced whole: the three bytes E2 80 8F of U+200F become a single "?".
      at += length == 0 ? 1 : length;
    } else {
      out.append(text, at, length);
      at += length;
    }
  }
  return out;
}

}  // namespace plotnix::store
