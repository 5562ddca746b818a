// Base64 from write bodies: decoding never crashes, and what it accepts encodes back to the
// same bytes; any bytes survive encoding (flat or in lines) and decoding unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base64.h"
#include "fuzz_check.h"

using namespace plotnix::store;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto decoded = base64_decode(input)) {
    FUZZ_CHECK(base64_decode(base64_encode(*decoded)) == *decoded);
  }
  FUZZ_CHECK(base64_decode(base64_encode(input)) == input);
  const auto lines = base64_encode_lines(input);
  FUZZ_CHECK(base64_decode(lines) == input);
  for (std::size_t start = 0; start < lines.size();) {
    const auto end = lines.find('\n', start);
    FUZZ_CHECK(end != std::string_view::npos && end - start <= 60);
    start = end + 1;
  }
  return 0;
}
