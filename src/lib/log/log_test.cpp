#include "lib/log/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// The entry with every digit as 'd', so that only its shape is compared.
std::string Shape(std::string entry) {
  std::replace_if(
      entry.begin(), entry.end(), [](unsigned char c) { return std::isdigit(c); }, 'd');
  return entry;
}

}  // namespace

TEST(LogEntry, PrefixedWithLocalDateAndTimeAndEndedOnce) {
  const std::string shape = "dddd/dd/dd dd:dd:dd Starting solvia...\n";
  EXPECT_EQ(Shape(lib::log::FormatEntry("Starting solvia...")), shape);
  EXPECT_EQ(Shape(lib::log::FormatEntry("Starting solvia...\n")), shape);
}
