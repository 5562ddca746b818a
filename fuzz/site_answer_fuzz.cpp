// The launcher's answer to a request: no input crashes it, only GET and HEAD for its own Host
// are ever answered with a file, and that file is one of the tree's. Input: method, decoded
// path, Host and Sec-Fetch-Site on lines of their own (a missing line is a missing header).
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "site_answer.h"

using namespace plotnix;

namespace {

constexpr unsigned char kPage[] = "<!doctype html>";
constexpr unsigned char kScript[] = "'use strict';";
constexpr SiteFile kTree[] = {
    {"index.html", kPage, sizeof kPage - 1},
    {"js/app.js", kScript, sizeof kScript - 1},
    {"vendor/lib.js", kScript, sizeof kScript - 1},
};
constexpr int kPort = 47615;

bool is_own_host(std::optional<std::string_view> host) {
  if (!host || host->size() != 15) return false;
  if (*host == "127.0.0.1:47615") return true;
  std::string lower(*host);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "localhost:47615";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto line = [&](std::size_t i) -> std::optional<std::string_view> {
    return i < lines.size() ? std::optional(lines[i]) : std::nullopt;
  };
  const SiteRequest request{lines[0], line(1).value_or(""), line(2), line(3)};
  const auto answer = answerSiteRequest(kTree, kPort, request);
  if (answer.status != 200) return 0;
  FUZZ_CHECK(request.method == "GET" || request.method == "HEAD");
  FUZZ_CHECK(is_own_host(request.host));
  bool from_tree = false;
  for (const auto& file : kTree) from_tree = from_tree || answer.body.data() == file.bytes().data();
  FUZZ_CHECK(from_tree);
  return 0;
}
