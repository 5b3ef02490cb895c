/*
 * Checks Read from both sides: what it returns for a good file, field by field, and the words it
 * refuses a bad one with. Refusals are mainly made by spoiling one thing in the text SmallFile
 * gives, so a change to that text can break them. The last two tests read FET's example schools
 * from kExamples, so they need those files on the machine.
 */
#include "datasource/fet/fet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "datasource/fet/small_file.h"

namespace fet {
namespace {

// Names come out as plain characters: the ampersand, escaped in the XML, is a single character in
// Institution.
TEST(FetRead, ReadsASmallSchoolWithItsNamesAsTheyAre) {
  auto file = Read(SmallFile());
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->Institution, "Liceo & Co");
  EXPECT_EQ(file->Days, (std::vector<std::string>{"Mon", "Tue"}));
  EXPECT_EQ(file->Hours.size(), 3u);
  EXPECT_EQ(file->Teachers, (std::vector<std::string>{"O'Neil, \"Bob\"", "Rossi"}));
  EXPECT_EQ(file->Subjects.front(), "Maths <adv>");
  ASSERT_EQ(file->Years.size(), 2u);
  EXPECT_EQ(file->Years[0].Groups[0].Subgroups, (std::vector<std::string>{"1 A-x", "1 A-y"}));
  ASSERT_EQ(file->Activities.size(), 4u);
  EXPECT_EQ(file->Activities[0].Duration, 2);
  // The second lesson of a split carries the Id of the first, which is how MakePlan finds that the
  // two belong together.
  EXPECT_EQ(file->Activities[1].GroupId, 1);
  EXPECT_EQ(file->Activities[2].Teachers.size(), 2u);
  EXPECT_FALSE(file->Activities[3].Active);
  ASSERT_EQ(file->TimeConstraints.size(), 7u);
  const TimeConstraint& away = file->TimeConstraints[1];
  EXPECT_EQ(away.Teacher, "Rossi");
  // Slots are indices, not names: {1, 0} is Tue in the first of the three hours, {1, 2} Tue in the
  // third.
  EXPECT_EQ(away.Slots, (std::vector<Slot>{{1, 0}, {1, 2}}));
  EXPECT_EQ(file->TimeConstraints[2].Value, 1);
  EXPECT_EQ(file->TimeConstraints[3].Weight, 95);
  EXPECT_EQ(file->TimeConstraints[3].Activities, (std::vector<int>{1, 2}));
  EXPECT_FALSE(file->TimeConstraints[6].Active);
  EXPECT_EQ(file->SpaceConstraints, 1u);
}

TEST(FetRead, RefusesWhatIsNotAFetFileOfAKnownVersionWithTheReason) {
  std::string small = SmallFile();
  // Works on a fresh copy, so the cases do not add up, and changes only the first match. The
  // searched text must be in the small file: otherwise find gives npos and replace throws
  // std::out_of_range.
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = small;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // The reason is only a part of the message, so the wording around it may change without touching
  // the case.
  struct Case {
    std::string text;
    std::string reason;
  } cases[] = {
      {"name,surname\nAda,Rossi\n", "not XML"},
      {replaced("Liceo &amp; Co", "Liceo \xE0 Co"), "not UTF-8 text, as FET writes it (byte 86)"},
      {small.substr(0, small.size() / 2), "not XML"},
      {"<?xml version=\"1.0\"?><timetable version=\"5.41.0\"/>", "not FET's"},
      {SmallFile("4.2.1"), "FET version \"4.2.1\""},
      {SmallFile("7.0.0"), "FET version \"7.0.0\""},
      {SmallFile("5.x"), "FET version \"5.x\""},
      {replaced(" version=\"5.41.0\"", ""), "names no FET version"},
      {SmallFile("6.0.0", "<Mode>Mornings_Afternoons</Mode>"), "\"Mornings_Afternoons\" mode"},
      {replaced("<Teacher>Rossi</Teacher><Subject>", "<Teacher>Bianchi</Teacher><Subject>"),
       "activity 4 has the teacher \"Bianchi\""},
      {replaced("<Students>1</Students>", "<Students>2</Students>"),
       "activity 3 is for the students \"2\""},
      {replaced("<Day>Tue</Day><Hour>08:00", "<Day>Sun</Day><Hour>08:00"),
       "the day \"Sun\", which the week does not have"},
      {replaced("<Id>2</Id>", "<Id>1</Id>"), "two activities have the id 1"},
      {replaced("<Teacher>Rossi</Teacher>\n", "<Teacher>Verdi</Teacher>\n"),
       "ConstraintTeacherNotAvailableTimes is for the teacher \"Verdi\""},
      {replaced("<Duration>2</Duration>", "<Duration>two</Duration>"), "not a whole number"},
      {replaced("<Duration>2</Duration>", "<Duration>4</Duration>"),
       "activity 1 lasts 4 periods, and a day has 3"},
      {replaced("<Weight_Percentage>95", "<Weight_Percentage>150"), "not a percentage"},
      {replaced("<Teacher><Name>Rossi</Name></Teacher>",
                "<Teacher><Name>Rossi</Name></Teacher><Teacher><Name>Rossi</Name></Teacher>"),
       "the teacher \"Rossi\" is listed twice"},
      {std::string(kMaxFileBytes + 1, ' '), "FET files of up to 8 MB"},
  };
  for (const Case& c : cases) {
    auto file = Read(c.text);
    ASSERT_FALSE(file) << c.reason;
    EXPECT_NE(file.error().find(c.reason), std::string::npos) << file.error();
  }
}

TEST(FetRead, ReadsTheVersionsOfFetsOwnExamples) {
  // The 6.x files get an official Mode element and the 5.x ones none.
  for (std::string version : {"5.27.3-algeria9", "5.41.0", "5.44.6", "6.0.0", "6.5.3"})
    EXPECT_TRUE(Read(SmallFile(version, version[0] == '6' ? "<Mode>Official</Mode>" : "")))
        << version;
}

const std::filesystem::path kExamples = "/usr/share/doc/fet-data/examples";

// Binary mode keeps the bytes as they are on disk, with no line-end conversion before Read sees
// them.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(FetRead, ReadsTheItalianSchoolsOfFetsExamples) {
  struct School {
    std::string file;
    std::size_t days, hours, activities;
  } schools[] = {
      {"2007/difficult/highschool-Ancona.fet", 6, 6, 479},
      {"2007/simple/simpler-Italian.fet", 6, 6, 479},
      {"2009/liceo-scientifico.fet", 6, 5, 587},
      {"2010/Liceo-2010.fet", 6, 6, 598},
      {"2010/base2010-23.fet", 6, 9, 570},
  };
  // These are the file's single lessons, before MakePlan joins the split ones into one activity.
  for (const School& s : schools) {
    auto file = Read(Slurp(kExamples / "FET-5-official/Italy" / s.file));
    ASSERT_TRUE(file) << s.file << ": " << file.error();
    EXPECT_EQ(file->Days.size(), s.days) << s.file;
    EXPECT_EQ(file->Hours.size(), s.hours) << s.file;
    EXPECT_EQ(file->Activities.size(), s.activities) << s.file;
  }
}

TEST(FetRead, ReadsEveryOfficialExample) {
  int read = 0;
  // The iterator throws if the directory does not exist, so without the examples this test fails
  // rather than passes.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kExamples)) {
    std::string path = entry.path().string();
    if (entry.path().extension() != ".fet" || path.find("-official/") == std::string::npos)
      continue;
    auto file = Read(Slurp(entry.path()));
    EXPECT_TRUE(file) << path << ": " << (file ? "" : file.error());
    ++read;
  }
  // Guards against a filter that matches nothing, where the loop would check no file and the test
  // would still pass.
  EXPECT_GT(read, 100);
}

}  // namespace
}  // namespace fet
