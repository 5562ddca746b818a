/*
 * Parses client JSON in two passes. First, a SAX pass with DepthCheck builds nothing and stops as
 * soon as arrays and objects nest deeper than the limit. Then the real parse into the requested
 * json type runs with exceptions off. The result carries either the value or the reason it was
 * refused, and kind_of gives the words that messages use for a value's type.
 */
#include "client_json.h"

namespace plotnix::store {
namespace {

// Reads the text without building anything and stops at the first array or object that
// nests too deep.
class DepthCheck final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit DepthCheck(int max_depth) : max_depth_(max_depth) {}
  bool too_deep() const { return too_deep_; }

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool key(string_t&) override { return true; }
  // Objects and arrays both count toward the depth.
  bool start_object(std::size_t) override { return enter(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_object() override { return leave(); }
  bool end_array() override { return leave(); }
  // Returning false stops the SAX parse, so sax_parse returns false on a syntax error as well.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool enter() {
    // The container that first exceeds the limit stops the pass: "[[1]]" with a limit of 1 fails
    // at the second "[" (depth 2 > 1).
    too_deep_ = ++depth_ > max_depth_;
    return !too_deep_;
  }
  bool leave() {
    --depth_;
    return true;
  }

  const int max_depth_;
  int depth_ = 0;
  bool too_deep_ = false;
};

template <typename Json>
ClientJson<Json> parse_within_depth(std::string_view text, int max_depth) {
  DepthCheck check(max_depth);
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &check))
    return {std::nullopt, check.too_deep() ? JsonRefusal::TooDeep : JsonRefusal::NotJson};
  // With no callback and exceptions off, a failed parse yields a discarded value instead of
  // throwing.
  auto value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return {std::nullopt, JsonRefusal::NotJson};
  return {std::move(value), JsonRefusal::None};
}

}  // namespace

ClientJson<nlohmann::json> parse_client_json(std::string_view text, int max_depth) {
  return parse_within_depth<nlohmann::json>(text, max_depth);
}

ClientJson<nlohmann::ordered_json> parse_client_ordered_json(std::string_view text, int max_depth) {
  return parse_within_depth<nlohmann::ordered_json>(text, max_depth);
}

std::string kind_of(nlohmann::json::value_t type) {
  using Type = nlohmann::json::value_t;
  switch (type) {
    case Type::object: return "an object";
    case Type::array: return "an array";
    case Type::string: return "a text";
    case Type::boolean: return "true or false";
    case Type::number_integer:
    case Type::number_unsigned:
    case Type::number_float: return "a number";
    case Type::null: return "null";
    // Every other type, such as binary or discarded, falls back to "a value".
    default: return "a value";
  }
}

}  // namespace plotnix::store
