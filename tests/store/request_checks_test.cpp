#include <gtest/gtest.h>

#include "api_answers.h"
#include "auth.h"

using namespace plotnix::store;

TEST(Authorization, AcceptsBearerOrTokenWithTheExactToken) {
  const struct {
    const char* header;
    bool accepted;
  } cases[] = {
      {"Bearer s3cret", true},   {"token s3cret", true},    {"bearer s3cret", true},
      {"Bearer s3cre", false},   {"Bearer s3cret2", false}, {"Bearer S3CRET", false},
      {"Basic s3cret", false},   {"Bearers3cret", false},   {"s3cret", false},
      {"Bearer ", false},        {"", false},               {"Bearer  s3cret", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_authorized(c.header, "s3cret"), c.accepted) << c.header;
}

TEST(EntityTags, IfNoneMatchComparesWeaklyAcrossAList) {
  const auto tag = etag_for("abc");
  EXPECT_TRUE(etag_matches("\"abc\"", tag));
  EXPECT_TRUE(etag_matches("W/\"abc\"", tag));
  EXPECT_TRUE(etag_matches("\"x\", W/\"abc\"", tag));
  EXPECT_TRUE(etag_matches("*", tag));
  EXPECT_FALSE(etag_matches("", tag));
  EXPECT_FALSE(etag_matches("\"abcd\"", tag));
  EXPECT_FALSE(etag_matches("abc", tag));
}
