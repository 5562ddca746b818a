/*
 * Checks that printable turns text into one line fit for a terminal. Valid UTF-8 letters and emoji
 * pass unchanged, while controls, C1 characters, bidirectional marks and line separators become
 * '?'.
 */
#include <gtest/gtest.h>

#include <string>

#include "console.h"

using namespace plotnix::store;

TEST(Console, PrintableLinesHoldNoControlsBidiOrBrokenUtf8) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"ala@example.test", "ala@example.test"},
      {"za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 \xf0\x9f\x91\x8b", "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 \xf0\x9f\x91\x8b"},
      {"a\nb\rc\x1b[2Jd\x7f", "a?b?c?[2Jd?"},
      {"c1\xc2\x9b" "31m", "c1?31m"},                         // CSI as a C1 character
      {"x\xe2\x80\xaemoc.elgoog", "x?moc.elgoog"},            // right-to-left override
      {"\xe2\x81\xa6i\xe2\x81\xa9 \xd8\x9c \xe2\x80\x8f", "?i? ? ?"},  // isolates, ALM, RLM
      {"line\xe2\x80\xa8two", "line?two"},
      {"bad\x9b\xff\xc3", "bad???"},                           // not UTF-8
      {"\xc0\xaf\xed\xa0\x80", "?????"},                       // overlong, surrogate
  };
  // A disallowed but well-formed character becomes a single '?', yet each byte of malformed UTF-8
  // becomes its own '?', which is why the overlong and surrogate case yields five.
  for (const auto& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.text;
}
