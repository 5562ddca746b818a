/*
 * Encodes and decodes Base64 with a 256-entry table built at compile time that maps each byte to
 * its 6-bit value or to a white-space, padding or invalid marker. Encoding packs three bytes into
 * 24 bits and emits four symbols. Decoding shifts six bits at a time into a buffer, emits a byte
 * whenever eight bits are available, and checks the counts of symbols and padding at the end.
 */
#include "base64.h"

#include <array>

namespace plotnix::store {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The markers are negative so they cannot collide with the symbol values 0 to 63.
constexpr int kInvalid = -1;
constexpr int kSpace = -2;
constexpr int kPad = -3;

constexpr std::array<int, 256> make_decode_table() {
  std::array<int, 256> table{};
  for (auto& value : table) value = kInvalid;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  for (unsigned char space : {' ', '\t', '\n', '\r', '\f', '\v'}) table[space] = kSpace;
  table['='] = kPad;
  return table;
}

constexpr auto kDecodeTable = make_decode_table();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Four characters per started group of three bytes; for example, 5 bytes reserve (5 + 2) / 3 * 4
  // = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const auto n = (static_cast<unsigned char>(bytes[i]) << 16) |
                   (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                   static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const auto rest = bytes.size() - i;
  if (rest == 0) return out;
  // The tail is one or two leftover bytes. For example, "M" gives n = 0x4D0000, which encodes as
  // "TQ==": two symbols and two pads.
  unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
  if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
  out += kAlphabet[(n >> 18) & 63];
  out += kAlphabet[(n >> 12) & 63];
  out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
  out += '=';
  return out;
}

std::string base64_encode_lines(std::string_view bytes, std::size_t line_length) {
  const auto flat = base64_encode(bytes);
  std::string out;
  // One line feed per line, and at most one more for a partial last line.
  out.reserve(flat.size() + flat.size() / line_length + 1);
  // Empty input never enters the loop and gives "".
  for (std::size_t pos = 0; pos < flat.size(); pos += line_length) {
    out.append(flat, pos, line_length);
    out += '\n';
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned buffer = 0;
  int bits = 0;
  std::size_t symbols = 0;
  std::size_t padding = 0;
  for (const char c : text) {
    const int value = kDecodeTable[static_cast<unsigned char>(c)];
    if (value == kSpace) continue;
    if (value == kInvalid) return std::nullopt;
    if (value == kPad) {
      ++padding;
      continue;
    }
    // A symbol after any "=" is refused.
    if (padding > 0) return std::nullopt;  // data after padding
    ++symbols;
    // Older bits shift off the top of the unsigned buffer; the mask below picks only the byte just
    // completed.
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  // A lone symbol in the last group carries no whole byte.
  if (symbols % 4 == 1) return std::nullopt;
  // Padding, when present, must fill out the last group of four and be at most two characters:
  // "QQ==" passes, while "QQ=" (2 + 1) and "Q===" are refused. "QQ" with no padding passes.
  if (padding > 0 && ((symbols + padding) % 4 != 0 || padding > 2)) return std::nullopt;
  return out;
}

}  // namespace plotnix::store
