/*
 * Checks the date conversion in both directions against one table, then texts that must be
 * refused.
 */
#include "lib/http/http_date.h"

#include <gtest/gtest.h>

namespace lib::http {
namespace {

TEST(HttpDate, WritesAndReadsTheFixedForm) {
  struct Case {
    std::int64_t seconds;
    std::string_view text;
  };
  // The last two rows are the first and last second of a leap day, 86399 seconds apart.
  const Case cases[] = {
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {1709164800, "Thu, 29 Feb 2024 00:00:00 GMT"},
      {1709251199, "Thu, 29 Feb 2024 23:59:59 GMT"},
  };
  for (const Case& c : cases) {
    const std::chrono::sys_seconds time{std::chrono::seconds{c.seconds}};
    EXPECT_EQ(HttpDate(time), c.text);
    EXPECT_EQ(ParseHttpDate(c.text), time) << c.text;
  }
  // Refused are empty text, the older form with a full day name and two-digit year, and the fixed
  // form without its "GMT".
  for (std::string_view bad : {"", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37"}) {
    EXPECT_EQ(ParseHttpDate(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace lib::http
