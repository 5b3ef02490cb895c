/*
 * Pins down the edges of the form checks: what trimming leaves in the value, the wording of each
 * refusal, and lengths of 255 and 256 characters. The expected texts are English, so they hold
 * only while messages come back untranslated.
 */
#include "core/api/check.h"

#include <gtest/gtest.h>

TEST(FormChecks, NamesAreTrimmedAndMustBeNeitherBlankNorLongerThanTheirColumn) {
  struct Case {
    std::string given;
    std::string kept;     // the value after the check
    std::string refusal;  // empty when accepted
  };
  const std::string most(255, 'x');
  // 255 characters of two bytes each fit: the column counts characters, not bytes.
  std::string accented;
  for (int i = 0; i < 255; ++i) accented += "è";
  const Case cases[] = {
      {"  1A \t", "1A", ""},
      {most, most, ""},
      {accented, accented, ""},
      {"", "", "The name must not be blank."},
      {" \t\n ", " \t\n ", "The name must not be blank."},
      {most + "y", most + "y", "The name is too long: 256 characters, at most 255."},
      {" " + accented + "è ", accented + "è", "The name is too long: 256 characters, at most 255."},
  };
  // The value is compared too, because checkName changes it in place even when it then refuses the
  // name as too long.
  for (const Case& c : cases) {
    std::string value = c.given;
    auto refusal = api::checkName("name", value);
    EXPECT_EQ(refusal.value_or(""), c.refusal) << c.given;
    EXPECT_EQ(value, c.kept) << c.given;
  }
}

// Zero is the lowest value accepted and -1 the nearest one refused.
TEST(FormChecks, HoursMayBeZeroButNotNegative) {
  EXPECT_EQ(api::checkHours("weekly hours", 0), std::nullopt);
  EXPECT_EQ(api::checkHours("weekly hours", 40), std::nullopt);
  EXPECT_EQ(api::checkHours("weekly hours", -1).value_or(""),
            "The weekly hours must not be negative.");
}
