/*
 * Checks that parse_client_json and parse_client_ordered_json parse nesting exactly
 * kMaxClientJsonDepth deep but refuse one level more as TooDeep, and keep brackets inside strings
 * out of the count.
 */
#include <gtest/gtest.h>

#include <string>

#include "client_json.h"

using namespace plotnix::store;

TEST(ClientJson, RefusesDeepNestingBeforeBuildingAValue) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_client_json(nested(kMaxClientJsonDepth)).value);
  EXPECT_EQ(parse_client_json(nested(kMaxClientJsonDepth + 1)).refusal, JsonRefusal::TooDeep);
  // Far too deep to build or print; refused at once, and unclosed nesting too.
  EXPECT_EQ(parse_client_json(nested(1'000'000)).refusal, JsonRefusal::TooDeep);
  // A second { where an object needs a key string is a syntax error, so this input is refused as
  // NotJson before its depth grows past the limit.
  EXPECT_EQ(parse_client_json(std::string(1'000'000, '{')).refusal, JsonRefusal::NotJson);
  EXPECT_EQ(parse_client_json(R"({"a":[{"b":"[[[[[[[[[[[[[[[[[["}]})").refusal, JsonRefusal::None)
      << "brackets inside texts are text";
  EXPECT_EQ(parse_client_json("{\"a\":").refusal, JsonRefusal::NotJson);
  EXPECT_EQ(parse_client_ordered_json(nested(kMaxClientJsonDepth + 1)).refusal, JsonRefusal::TooDeep);
}
