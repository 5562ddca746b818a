/*
 * Checks the Base64 encoder, its line-wrapped variant and the decoder against each other and
 * against fixed expectations. It covers round trips over every length remainder and all 256 byte
 * values, and 60-character lines. It also covers a decoder that ignores white space but refuses
 * any other foreign character or misplaced padding.
 */
#include <gtest/gtest.h>

#include <string>

#include "base64.h"

using namespace plotnix::store;

TEST(Base64, RoundTripsEveryRemainderAndAllByteValues) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (const std::string bytes : {std::string(), std::string("f"), std::string("fo"),
                                  std::string("foo"), std::string("foob"), all}) {
    const auto decoded = base64_decode(base64_encode(bytes));
    ASSERT_TRUE(decoded) << bytes.size();
    EXPECT_EQ(*decoded, bytes);
  }
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  // These high bytes reach the last two alphabet characters, showing the standard + and / rather
  // than a URL-safe pair.
  EXPECT_EQ(base64_encode("\xfb\xff"), "+/8=");
}

TEST(Base64, LinesHoldSixtyCharactersEachEndingInALineFeed) {
  EXPECT_EQ(base64_encode_lines(""), "");
  EXPECT_EQ(base64_encode_lines("foo"), "Zm9v\n");

  const std::string bytes(100, 'x');  // 136 Base64 characters: 60 + 60 + 16
  const auto text = base64_encode_lines(bytes);
  EXPECT_EQ(text.find('\n'), 60u);
  EXPECT_EQ(text.find('\n', 61), 121u);
  // 136 characters plus three line feeds, one after each line including the short last one.
  EXPECT_EQ(text.size(), 136u + 3u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(base64_decode(text), bytes);

  // Exactly one full line: one line feed, not an empty second line.
  EXPECT_EQ(base64_encode_lines(std::string(45, 'y')).size(), 61u);
}

TEST(Base64, DecodingSkipsWhiteSpaceAndRefusesEverythingElse) {
  EXPECT_EQ(base64_decode("Zm9v\r\nYmFy\n"), "foobar");
  EXPECT_EQ(base64_decode("Zm8"), "fo");  // padding may be left out
  // Refused: characters outside the alphabet, URL-safe characters, a single leftover character
  // that cannot make a byte (Z, and the fifth in Zm9vY), data after padding, too much padding, and
  // a data URL prefix.
  for (const char* text : {"Zm9v!", "Zm9v-_", "Z", "Zm9vY", "Zm8=Zm8=", "Zm==8", "Zm8==",
                           "=", "Zg===", "data:image/png;base64,Zm9v"}) {
    EXPECT_FALSE(base64_decode(text)) << text;
  }
}
