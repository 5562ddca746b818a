#pragma once
// JSON bodies from clients. A deeply nested value would overflow the stack when it is copied
// or printed, so nesting beyond a small depth is refused before any value is built; and a
// client's value is named by its kind in messages, never printed.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace plotnix::store {

// Arrays and objects inside each other; every body the store takes needs two or three.
inline constexpr int kMaxClientJsonDepth = 10;

enum class JsonRefusal { None, NotJson, TooDeep };

template <typename Json>
struct ClientJson {
  std::optional<Json> value;  // set when accepted
  JsonRefusal refusal = JsonRefusal::None;
};

ClientJson<nlohmann::json> parse_client_json(std::string_view text,
                                             int max_depth = kMaxClientJsonDepth);
ClientJson<nlohmann::ordered_json> parse_client_ordered_json(std::string_view text,
                                                             int max_depth = kMaxClientJsonDepth);

// "an object", "an array", "a text", "a number", "true or false" or "null".
std::string kind_of(nlohmann::json::value_t type);

}  // namespace plotnix::store
