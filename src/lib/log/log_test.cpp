#include "lib/log/log.h"

#include <gtest/gtest.h>

#include <regex>

TEST(LogEntry, PrefixedWithLocalDateAndTimeAndEndedOnce) {
  const std::regex shape(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} Starting solvia\.\.\.\n)");
  EXPECT_TRUE(std::regex_match(lib::log::FormatEntry("Starting solvia..."), shape));
  EXPECT_TRUE(std::regex_match(lib::log::FormatEntry("Starting solvia...\n"), shape));
}
