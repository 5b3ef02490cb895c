/*
 * Checks the text helpers through their public functions, mostly with tables of inputs and
 * expected results. The time parser gets one table of texts it must accept, compared to the second
 * and nanosecond, and one of texts it must refuse, compared by the exact message. The conversion
 * to clock time points is tried on both sides of what the clock can hold.
 */
#include "lib/form/text.h"

#include <gtest/gtest.h>

namespace {

using lib::form::ParseRfc3339;

TEST(EqualFold, ComparesWholeTexts) {
  EXPECT_TRUE(lib::form::EqualFold("", ""));
  EXPECT_TRUE(lib::form::EqualFold("coordinator_ID", "COORDINATOR_id"));
  EXPECT_FALSE(lib::form::EqualFold("Name", "Names"));
  EXPECT_FALSE(lib::form::EqualFold("Names", "Name"));
  EXPECT_TRUE(lib::form::EqualFold("\xff", "\xff"));
  // A lone lead byte is not valid UTF-8, while the other text is a whole character, so sharing the
  // first byte must not make them equal.
  EXPECT_FALSE(lib::form::EqualFold("\xc3", "\xc3\xa9"));
}

TEST(ParseRfc3339, AcceptsTheFormat) {
  // The row for year 9999 has an offset of -23:59, which moves the instant past the end of that
  // year: 253402300799 + 86340 = 253402387139. The row with ten fraction digits shows that the
  // last one is cut off and not rounded.
  struct {
    const char* text;
    std::int64_t seconds;
    std::int32_t nanos;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0, 0},
      {"1970-01-01t00:00:00z", 0, 0},
      {"1970-01-01T01:00:00+01:00", 0, 0},
      {"1970-01-01T00:00:00-00:00", 0, 0},
      {"1969-12-31T23:59:59.5Z", -1, 500'000'000},
      {"2000-02-29T12:34:56.000000001Z", 951827696, 1},
      {"2000-02-29T12:34:56.1234567899Z", 951827696, 123'456'789},
      {"9999-12-31T23:59:59-23:59", 253402387139, 0},
      {"0000-01-01T00:00:00Z", -62167219200, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    auto t = ParseRfc3339(c.text, error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->seconds, c.seconds);
    EXPECT_EQ(t->nanos, c.nanos);
  }
}

TEST(ParseRfc3339, RefusesOtherText) {
  // Which message comes out depends on the order of the parser's checks. A comma after the seconds
  // is not seen as a fraction, so it is reported as a missing offset, and range errors appear only
  // for texts whose shape is right throughout.
  struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"", "want a date as YYYY-MM-DD"},
      {"2024-1-01T00:00:00Z", "want a date as YYYY-MM-DD"},
      {"+2024-01-01T00:00:00Z", "want a date as YYYY-MM-DD"},
      {"2024-01-01", "want \"T\" between the date and the time"},
      {"2024-01-01 00:00:00Z", "want \"T\" between the date and the time"},
      {"2024-01-01T00:00Z", "want a time as hh:mm:ss"},
      {"2024-01-01T0:00:00Z", "want a time as hh:mm:ss"},
      {"2024-01-01T00:00:00", "want a time zone offset (Z, +hh:mm or -hh:mm)"},
      {"2024-01-01T00:00:00.Z", "want digits after the decimal point"},
      {"2024-01-01T00:00:00,5Z", "want a time zone offset (Z, +hh:mm or -hh:mm)"},
      {"2024-01-01T00:00:00+0100", "want a time zone offset (Z, +hh:mm or -hh:mm)"},
      {"2024-01-01T00:00:00+01", "want a time zone offset (Z, +hh:mm or -hh:mm)"},
      {"2024-01-01T00:00:00+24:00", "time zone offset out of range"},
      {"2024-01-01T00:00:00+01:60", "time zone offset out of range"},
      {"2024-01-01T00:00:00Z ", "extra text after the time zone offset"},
      {"2024-01-01T00:00:00ZZ", "extra text after the time zone offset"},
      {"2024-00-01T00:00:00Z", "month out of range"},
      {"2024-13-01T00:00:00Z", "month out of range"},
      {"2024-04-31T00:00:00Z", "day out of range"},
      {"2100-02-29T00:00:00Z", "day out of range"},
      {"2024-01-00T00:00:00Z", "day out of range"},
      {"2024-01-01T24:00:00Z", "hour out of range"},
      {"2024-01-01T00:60:00Z", "minute out of range"},
      {"2016-12-31T23:59:60Z", "second out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(ParseRfc3339(c.text, error));
    // Compares the whole message, so a change to its wording or to the order of checks shows up
    // here.
    EXPECT_EQ(error, "parsing time " + lib::form::Quote(c.text) + " as RFC 3339: " + c.why);
  }
}

TEST(ToTimePoint, RefusesWhatTheClockCannotHold) {
  using std::chrono::nanoseconds;
  using std::chrono::seconds;
  EXPECT_TRUE(lib::form::ToTimePoint<nanoseconds>({9'000'000'000, 999'999'999}));
  // A signed 64-bit count of nanoseconds ends near 9223372036 seconds, between the 9000000000
  // accepted above and this value.
  EXPECT_FALSE(lib::form::ToTimePoint<nanoseconds>({9'300'000'000, 0}));
  EXPECT_FALSE(lib::form::ToTimePoint<nanoseconds>({-9'300'000'000, 0}));
  // Whole seconds reach far beyond the nanosecond range. The fraction is cut to 0, so the count
  // stays at the second given.
  auto t = lib::form::ToTimePoint<seconds>({-62167219200, 999'999'999});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->time_since_epoch().count(), -62167219200);
}

}  // namespace
