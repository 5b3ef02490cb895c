/*
 * Checks the calendar writer and the zone code against literal expected text and numbers. The
 * first tests cover escaping and folding, undoing the folds by hand to compare with the unfolded
 * line. The zone tests go from parsing a rule text, through the check on names, to a complete
 * VTIMEZONE block. The Rome test reads the machine's own zoneinfo folder, so it needs zone data
 * installed there.
 */
#include "lib/ical/ical.h"

#include <gtest/gtest.h>

#include "lib/ical/zone.h"

namespace lib::ical {
namespace {

TEST(Ical, TextIsEscaped) {
  EXPECT_EQ(EscapeText("a,b;c\\d\r\ne\nf"), "a\\,b\\;c\\\\d\\ne\\nf");
}

// "SUMMARY:" and 60 two-octet characters make 128 octets, so at least one fold is needed. After
// the 8 octets of the name, 67 remain on the first line, an odd number, so a cut at exactly 75
// would split a character.
TEST(Ical, LongLinesFoldAt75OctetsWithoutSplittingCharacters) {
  Writer w;
  std::string value;
  for (int i = 0; i < 60; ++i) value += "è";  // two octets each
  w.Text("SUMMARY", value);
  std::string text = w.Take();
  std::string joined;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    std::string_view line(text.data() + at, end - at);
    EXPECT_LE(line.size(), 75u);
    // Only continuation lines carry the added space. It counts towards the 75 octets but not
    // towards the content.
    if (at > 0) {
      ASSERT_EQ(line.front(), ' ');
      line.remove_prefix(1);
    }
    // A continuation never starts inside a two-octet character.
    EXPECT_NE(static_cast<unsigned char>(line.front()) & 0xC0, 0x80);
    joined += line;
    at = end + 2;
  }
  EXPECT_EQ(joined, "SUMMARY:" + value);
}

TEST(IcalZone, PosixRulesAreRead) {
  struct Case {
    const char* text;
    int std_offset, dst_offset;
    const char* dst_name;
    int dst_month, dst_week, std_seconds;
  };
  // POSIX offsets count west of UTC and the rule counts east, so "CET-1" gives +3600 and
  // "<+0330>-3:30" gives 3 * 3600 + 30 * 60 = 12600.
  const Case cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", 3600, 7200, "CEST", 3, 5, 3 * 3600},
      {"EST5EDT,M3.2.0,M11.1.0", -5 * 3600, -4 * 3600, "EDT", 3, 2, 2 * 3600},
      {"<+0330>-3:30", 12600, 12600, "", 0, 0, 0},
      {"JST-9", 9 * 3600, 9 * 3600, "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    auto r = ParsePosixRule(c.text);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(r->StdOffset, c.std_offset) << c.text;
    EXPECT_EQ(r->DstOffset, c.dst_offset) << c.text;
    EXPECT_EQ(r->DstName, c.dst_name) << c.text;
    EXPECT_EQ(r->ToDst.Month, c.dst_month) << c.text;
    EXPECT_EQ(r->ToDst.Week, c.dst_week) << c.text;
    EXPECT_EQ(r->ToStd.Seconds, c.std_seconds) << c.text;
  }
  for (const char* bad : {"", "CET", "CET-1CEST,J60,J300", "CET-1CEST,M3.5.0/26,M10.5.0"})
    EXPECT_FALSE(ParsePosixRule(bad)) << bad;
}

TEST(IcalZone, NamesThatLeaveTheFolderAreRefused) {
  for (const char* good : {"Europe/Rome", "America/Argentina/Buenos_Aires", "Etc/GMT+1", "UTC"})
    EXPECT_TRUE(WellFormedZoneName(good)) << good;
  for (const char* bad : {"", "/etc/passwd", "Europe/../../etc", "Europe//Rome", "Europe/Rome/",
                          ".hidden", "Europe/-x", "Europe/Ro me"})
    EXPECT_FALSE(WellFormedZoneName(bad)) << bad;
}

TEST(IcalZone, RomeHasItsSummerTimeFromTheLastSundayOfMarch) {
  auto rule = ReadZoneRule("Europe/Rome");
  ASSERT_TRUE(rule);
  Writer w;
  WriteTimeZone(w, "Europe/Rome", *rule);
  EXPECT_EQ(w.Take(),
            "BEGIN:VTIMEZONE\r\nTZID:Europe/Rome\r\n"
            "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\n"
            "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
            "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\n"
            "DTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
            "END:STANDARD\r\nEND:VTIMEZONE\r\n");
  // This name is well formed, so it is the missing file that refuses it.
  EXPECT_FALSE(ReadZoneRule("Nowhere/Atlantis"));
}

}  // namespace
}  // namespace lib::ical
