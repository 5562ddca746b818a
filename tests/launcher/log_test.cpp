/*
 * Checks the launcher's log-line format against fixed calendar times, and that a fatal line is
 * written before the process exits with status 1.
 */
#include "log.h"

#include <gtest/gtest.h>

namespace plotnix {
namespace {

// Builds the broken-down time by hand: std::tm counts years from 1900 and months from 0, so
// 2006-01-02 becomes tm_year 106, tm_mon 0.
std::tm calendar(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(LogLine, PrefixesLocalDateAndTimeWithZeroPadding) {
  EXPECT_EQ(formatLogLine(calendar(2006, 1, 2, 3, 4, 5), "Kastellune startuje na http://127.0.0.1:1/"),
            "2006/01/02 03:04:05 Kastellune startuje na http://127.0.0.1:1/\n");
  EXPECT_EQ(formatLogLine(calendar(2025, 12, 31, 23, 59, 59), "No free port:x"), "2025/12/31 23:59:59 No free port:x\n");
}

TEST(LogLine, FatalLineEndsTheProcessWithStatusOne) {
  EXPECT_EXIT(logFatal("boom"), testing::ExitedWithCode(1),
              "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} boom\n$");
}

}  // namespace
}  // namespace plotnix
