// Host and Origin headers: no input crashes the checks, and every origin allowed is a
// well-formed browser origin. Input: the header value, then optionally a listening host and
// a public address, each on a line of its own.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "origins.h"

using namespace plotnix::store;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto header = lines[0];

  static const OriginRules origins({"https://chat.example", "http://[::1]:8080"});
  if (origins.allows(header)) FUZZ_CHECK(is_browser_origin(header));

  static const HostRules hosts("127.0.0.1", 47615, "https://chat.example/store");
  if (hosts.allows(header)) {
    FUZZ_CHECK(header.size() <= 20 && header.find_first_of(" /\r\n\t") == std::string_view::npos);
  }

  if (lines.size() >= 3) {
    const HostRules other(lines[1], 8080, lines[2]);
    (void)other.allows(header);
  }
  return 0;
}
