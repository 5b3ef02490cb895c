// The timetable library without the database: the week's values, lesson splits, names FET can
// tell apart, the FET file a school becomes, the count before FET runs, and the checker.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <functional>
#include <set>

#include "core/timetable/checker.h"
#include "core/timetable/fet_file.h"
#include "core/timetable/school.h"
#include "core/timetable/timetable.h"
#include "core/timetable/week.h"

namespace {
using namespace timetable;

// Each case spoils one thing in the default week, which must itself be valid, and looks for a
// piece of the message.
TEST(Week, ProblemsNameTheField) {
  struct Case {
    const char* what;
    std::function<void(Week&)> change;
    const char* says;  // nullptr: a week
  };
  const Case cases[] = {
      {"default", [](Week&) {}, nullptr},
      {"no days", [](Week& w) { w.Days = 0; }, "Days"},
      {"eight days", [](Week& w) { w.Days = 8; }, "Days"},
      {"no periods", [](Week& w) { w.Periods.clear(); }, "Periods"},
      {"bad time", [](Week& w) { w.Periods[2].Starts = "8:00"; }, "Period 3"},
      {"ends first", [](Week& w) { w.Periods[0].Ends = "07:00"; }, "Period 1"},
      {"overlaps", [](Week& w) { w.Periods[1].Starts = "08:30"; }, "Period 2"},
      {"no limit", [](Week& w) { w.Limit = 0; }, "Time limit"},
      {"weight", [](Week& w) { w.Rules.TeachersGaps.Weight = 101; }, "Teachers' gaps"},
      {"min over max",
       [](Week& w) {
         // Weight, min, max: the fewest (5) is over the most (4). Weight 100 keeps the separate
         // refusal of lighter weights out of this case.
         w.Rules.StudentsHoursDay = {100, 5, 4};
       },
       "Students' hours a day"},
      {"negative", [](Week& w) { w.Rules.StudentsGaps.Max = -1; }, "Students' gaps"},
      {"gaps below must", [](Week& w) { w.Rules.TeachersGaps.Weight = 60; }, "weight 0 or 100"},
      {"fewest below must",
       [](Week& w) {
         // The range 2 to 6 is in order, so what is refused is a fewest above 0 with a weight
         // under 100.
         w.Rules.StudentsHoursDay = {70, 2, 6};
       },
       "Students' hours a day: FET"},
      {"most below must",
       [](Week& w) {
         // Also under 100, but with a fewest of 0, and accepted: a most alone may have a lower
         // weight.
         w.Rules.TeachersHoursDay = {80, 0, 5};
       },
       nullptr},
  };
  for (const Case& c : cases) {
    // A fresh week for each case, so that changes do not add up.
    Week w;
    c.change(w);
    auto problem = w.Problem();
    // The streamed *problem is evaluated only when the check fails, which is when there is a text
    // to show.
    if (!c.says) {
      EXPECT_FALSE(problem) << c.what << ": " << *problem;
      continue;
    }
    // ASSERT, since the next line dereferences it.
    ASSERT_TRUE(problem) << c.what;
    EXPECT_NE(problem->find(c.says), std::string::npos) << c.what << ": " << *problem;
  }
  Week w;
  EXPECT_EQ(w.PeriodNames().front(), "08:00-09:00");
  // Eight hours from 07:45: the last period starts at 14:45 and ends at 15:45.
  EXPECT_EQ(Week::HourlyPeriods("07:45", 8).back().Ends, "15:45");
}

// ParseLessons gives either the block lengths or a message, and the test checks which of the two
// came back as well as its content.
TEST(Lessons, SplitsAddUpAndFitADay) {
  struct Case {
    const char* text;
    int hours;
    std::vector<int> blocks;
    const char* says;  // nullptr: read
  };
  // An empty text is accepted as no split, with no blocks. Several bad texts add up to the right
  // hours on purpose, so that the sum cannot be what refuses them: "7" for 7 hours fails on the
  // day's length alone, "2+0+1" for 3 on the zero, and "2+-1" for 1 on the sign.
  const Case cases[] = {
      {"", 3, {}, nullptr},
      {"2+2+1", 5, {2, 2, 1}, nullptr},
      {" 3 + 1 ", 4, {3, 1}, nullptr},
      {"2+2", 5, {}, "adds up to 4"},
      {"7", 7, {}, "longer than a day of 6"},
      {"2++1", 3, {}, "not a length"},
      {"2+0+1", 3, {}, "not a length"},
      {"two", 2, {}, "not a length"},
      {"2+-1", 1, {}, "not a length"},
  };
  for (const Case& c : cases) {
    // The 6 is the day's number of periods, the longest block allowed.
    auto read = ParseLessons(c.text, c.hours, 6);
    if (c.says) {
      ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.text;
      EXPECT_NE(std::get<std::string>(read).find(c.says), std::string::npos)
          << std::get<std::string>(read);
      // rfind from position 0 can only match at the start, so this checks the prefix.
      EXPECT_EQ(std::get<std::string>(read).rfind("Lessons:", 0), 0u);
    } else {
      ASSERT_TRUE(std::holds_alternative<std::vector<int>>(read)) << std::get<std::string>(read);
      EXPECT_EQ(std::get<std::vector<int>>(read), c.blocks) << c.text;
    }
  }
}

// Person 3 already bears the name that a plain suffix would give person 2. So 3 must keep it, 1
// becomes "Bob (ID 1)" and 2 has to get something else. For the empty name and "ID 4" the test
// asks only that they end up unique.
TEST(Names, UniqueEvenWhenASuffixIsSomeonesName) {
  std::map<std::uint64_t, std::string> names = {{1, "Bob"}, {2, "Bob"},  {3, "Bob (ID 2)"},
                                                {4, ""},    {5, "ID 4"}, {6, "Ann"}};
  MakeNamesUnique(names);
  std::set<std::string> seen;
  for (const auto& [id, name] : names) EXPECT_TRUE(seen.insert(name).second) << name;
  EXPECT_EQ(names[3], "Bob (ID 2)");
  EXPECT_EQ(names[1], "Bob (ID 1)");
  EXPECT_EQ(names[6], "Ann");
  EXPECT_NE(names[2], "Bob (ID 2)");
}

// Two classes, three teachers: maths in 1A as 2+1, a shared PE lesson of 1A and 1B with two
// teachers, art in 1B in one block of 2; teacher 3 cannot teach on Monday's first period.
School SmallSchool() {
  // An activity reads: its ID, teacher, class, subject, hours a week, block lengths, and a number
  // joining those taught together (9 for PE, 0 for none).
  School s;
  s.Name = "Small";
  s.Teachers = {{1, "Ann"}, {2, "Bob"}, {3, "Cy"}};
  s.Classes = {{1, "1A"}, {2, "1B"}};
  s.Subjects = {{1, "Maths"}, {2, "PE"}, {3, "Art"}};
  s.Activities = {{1, 1, 1, 1, 3, {2, 1}, 0},
                  {2, 2, 1, 2, 2, {}, 9},
                  {3, 3, 2, 2, 2, {}, 9},
                  {4, 3, 2, 3, 2, {2}, 0}};
  // Day 0, period 0 for Cy. The day limits are just met by GoodTimetable: Bob teaches on 2 days,
  // Cy on 3.
  s.Unavailable[3] = {{0, 0}};
  s.MaxDays[2] = 2;
  s.MaxDays[3] = 3;
  return s;
}

// Three days of four periods, 12 in all. Students may have no gaps, and an activity's lessons must
// be at least 1 day apart, both at weight 100.
Week SmallWeek() {
  Week w;
  w.Days = 3;
  w.Periods = Week::HourlyPeriods("08:00", 4);
  w.Rules.StudentsGaps = {100, 0, 0};
  w.Rules.DifferentDays = {100, 1, 0};
  return w;
}

// Takes the IDs and names from the school, so a test gives just the place. An unknown activity
// gives an empty Placed, and Locked stays false.
Placed At(int day, int period, int length, int lesson, std::uint64_t activity, const School& s) {
  for (const Lessons& a : s.Activities)
    if (a.ActivityID == activity)
      return {day,
              period,
              length,
              lesson,
              activity,
              a.TeacherID,
              a.ClassID,
              a.SubjectID,
              s.Teachers.at(a.TeacherID),
              s.Classes.at(a.ClassID),
              s.Subjects.at(a.SubjectID)};
  return {};
}

// A timetable that holds: 1A has Maths (2) on Monday 0-1, PE on Monday 2, Maths (1) on Tuesday
// 0, PE on Tuesday 1; 1B has PE with 1A and Art (2) on Wednesday 0-1 (Cy cannot teach on Monday
// at 0).
Timetable GoodTimetable(const School& s, const Week& w) {
  // The checker's cases alter lessons by index, so the order matters: 0 and 1 are Maths, 2 and 4
  // are 1A's half of PE, 3 and 5 are 1B's half, 6 is Art.
  Timetable t;
  t.Week = w;
  t.Lessons = {At(0, 0, 2, 0, 1, s), At(1, 0, 1, 1, 1, s), At(0, 2, 1, 0, 2, s),
               At(0, 2, 1, 0, 3, s), At(1, 1, 1, 1, 2, s), At(1, 1, 1, 1, 3, s),
               At(2, 0, 2, 0, 4, s)};
  return t;
}

// The unaltered timetable must pass first; otherwise a fault found after an alteration would prove
// nothing.
TEST(Checker, HoldsOnAGoodTimetableAndFindsEachAlteration) {
  School s = SmallSchool();
  Week w = SmallWeek();
  Timetable good = GoodTimetable(s, w);
  auto faults = Check(good, s, w);
  EXPECT_TRUE(faults.empty()) << faults.front();

  struct Case {
    const char* what;
    std::function<void(Timetable&)> alter;
    const char* says;
  };
  // Places are picked for the fault wanted. Period 3 for the double Maths would need a fifth
  // period. On Tuesday, 1A has PE in period 1: Maths moved to 1 clashes with it, and moved to 3
  // leaves period 2 as a gap.
  const Case cases[] = {
      {"a lesson dropped", [](Timetable& t) { t.Lessons.erase(t.Lessons.begin() + 1); },
       "1 of its 2 lessons"},
      {"a lesson twice", [](Timetable& t) { t.Lessons.push_back(t.Lessons[1]); }, "twice"},
      {"past the day", [](Timetable& t) { t.Lessons[0].Period = 3; }, "outside the week"},
      {"past the week", [](Timetable& t) { t.Lessons[6].Day = 3; }, "outside the week"},
      {"block cut short", [](Timetable& t) { t.Lessons[6].Length = 1; }, "lasts 1 periods"},
      {"class clash", [](Timetable& t) { t.Lessons[1].Period = 1; }, "class 1A has two lessons"},
      {"shared apart",
       [](Timetable& t) {
         // Only 1B's half of the first PE lesson moves, to the period right after its Art on
         // Wednesday, so it clashes with nothing and the fault is the separation from 1A.
         t.Lessons[3].Day = 2;
         t.Lessons[3].Period = 2;
       },
       "not taught at one time"},
      {"unavailable",
       [](Timetable& t) {
         // Monday's first period, the one Cy cannot teach.
         t.Lessons[6].Day = 0;
         t.Lessons[6].Period = 0;
       },
       "cannot teach"},
      {"too many days", [](Timetable&) {}, "teaches on 3 days, more than 2"},
      {"gaps", [](Timetable& t) { t.Lessons[1].Period = 3; }, "gaps a week"},
      {"same day",
       [](Timetable& t) {
         // Monday already has Maths in 0-1 and PE in 2, so period 3 makes neither a clash nor a
         // gap, just two Maths lessons on one day.
         t.Lessons[1].Day = 0;
         t.Lessons[1].Period = 3;
       },
       "fewer than 1 days apart"},
      {"unknown activity", [](Timetable& t) { t.Lessons[0].ActivityID = 99; }, "not asked for"},
  };
  for (const Case& c : cases) {
    // A copy, so that each alteration starts from the good timetable.
    Timetable t = good;
    c.alter(t);
    School asked = s;
    // Cy teaches on all three days: fine for a limit of 3, not of 2.
    if (std::string_view(c.what) == "too many days") asked.MaxDays[3] = 2;
    auto found = Check(t, asked, w);
    // One alteration may break several rules, so the faults are joined and the expected one must
    // be among them.
    std::string all;
    for (const std::string& f : found) all += f + "\n";
    EXPECT_NE(all.find(c.says), std::string::npos) << c.what << ":\n" << all;
  }
}

// The same school is counted against a roomy week, then a tiny one.
TEST(Overfull, ListsEveryCauseBeforeFetRuns) {
  School s = SmallSchool();
  Week w = SmallWeek();
  EXPECT_TRUE(Overfull(s, w).empty());
  // One day of one period, which is also the slot Cy cannot teach, so Cy is left with 0.
  w.Days = 1;
  w.Periods = Week::HourlyPeriods("08:00", 1);
  auto causes = Overfull(s, w);
  std::string all;
  for (const std::string& c : causes) all += c + "\n";
  // 1A: 3 + 2 (shared, once) = 5 > 1; 1B: 2 + 2 = 4; Ann 3 > 1; Bob 2 > 1; Cy 4 > 0 (its only
  // period is unavailable); two lessons longer than the day.
  EXPECT_NE(all.find("Class 1A has 5 hours"), std::string::npos) << all;
  EXPECT_NE(all.find("Class 1B has 4 hours"), std::string::npos) << all;
  EXPECT_NE(all.find("Teacher Ann has 3 hours"), std::string::npos) << all;
  EXPECT_NE(all.find("Teacher Cy has 4 hours of lessons a week, but can teach only 0"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("A lesson of 2 periods of Art in class 1B"), std::string::npos) << all;
  // Two classes, three teachers and two double lessons (Maths and Art); the exact count also shows
  // that nothing is reported twice.
  EXPECT_EQ(causes.size(), 7u) << all;
}

// Reads the produced text back as XML, so the test depends on elements and values and not on
// layout.
TEST(FetFile, BlocksSharedLessonsAvailabilityAndRules) {
  School s = SmallSchool();
  Week w = SmallWeek();
  FetFile file = MakeFetFile(s, w);
  // Maths 2 lessons, one shared PE of two lessons, Art 1.
  ASSERT_EQ(file.Lessons.size(), 5u);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(file.Text.c_str()));
  pugi::xml_node fet = doc.child("fet");
  std::vector<pugi::xml_node> activities;
  for (pugi::xml_node a : fet.child("Activities_List").children("Activity"))
    activities.push_back(a);
  // ASSERT, since the activities are taken by index below.
  ASSERT_EQ(activities.size(), 5u);
  EXPECT_STREQ(activities[0].child_value("Duration"), "2");
  // The total is that of the whole split, 2 + 1, and stands beside the lesson's own length.
  EXPECT_STREQ(activities[0].child_value("Total_Duration"), "3");
  EXPECT_STREQ(activities[1].child_value("Activity_Group_Id"), "1");
  // Comes after the two Maths lessons.
  pugi::xml_node pe = activities[2];
  std::set<std::string> teachers, students;
  for (pugi::xml_node t : pe.children("Teacher")) teachers.insert(t.text().get());
  for (pugi::xml_node t : pe.children("Students")) students.insert(t.text().get());
  EXPECT_EQ(teachers, (std::set<std::string>{"Bob", "Cy"}));
  EXPECT_EQ(students, (std::set<std::string>{"1A", "1B"}));
  // Both PE activities hang on one FET lesson, from which ReadPlacements makes two Placed.
  EXPECT_EQ(file.Lessons[2].Activities.size(), 2u);

  pugi::xml_node time = fet.child("Time_Constraints_List");
  pugi::xml_node na = time.child("ConstraintTeacherNotAvailableTimes");
  EXPECT_STREQ(na.child_value("Teacher"), "Cy");
  EXPECT_STREQ(na.child("Not_Available_Time").child_value("Hour"), "08:00-09:00");
  // child() gives the first such constraint, Bob's limit of 2 and not Cy's 3.
  EXPECT_STREQ(time.child("ConstraintTeacherMaxDaysPerWeek").child_value("Max_Days_Per_Week"), "2");
  EXPECT_STREQ(time.child("ConstraintStudentsMaxGapsPerWeek").child_value("Weight_Percentage"),
               "100");
  // SmallWeek leaves this rule at its default, which writes no constraint.
  EXPECT_FALSE(time.child("ConstraintTeachersMaxGapsPerWeek"));
  int spreads = 0;
  for (pugi::xml_node c : time.children("ConstraintMinDaysBetweenActivities")) {
    ++spreads;
    EXPECT_STREQ(c.child_value("Weight_Percentage"), "100");
  }
  EXPECT_EQ(spreads, 2);  // maths and the shared PE; art is one lesson
  EXPECT_STREQ(fet.child("Hours_List").child("Hour").child_value("Name"), "08:00-09:00");
}

TEST(Grid, ABlockIsOneCellAcrossItsPeriodsAndSharedLessonsCountOnce) {
  School s = SmallSchool();
  Week w = SmallWeek();
  Timetable t = GoodTimetable(s, w);
  auto grid = GridOf(t, Whose::Class, 1);
  ASSERT_TRUE(grid);
  // Maths on Monday in periods 0-1: the cell at 0 spans 2 and the one below is covered.
  EXPECT_EQ(grid->Rows[0].Cells[0].Span, 2);
  EXPECT_TRUE(grid->Rows[1].Cells[0].Covered);
  EXPECT_EQ(grid->Rows[0].Starts, "08:00");
  // Maths 2 + 1 and PE 1 + 1.
  EXPECT_EQ(grid->Hours, 5);
  auto teacher = GridOf(t, Whose::Teacher, 3);
  ASSERT_TRUE(teacher);
  // Two PE lessons and the Art block of 2.
  EXPECT_EQ(teacher->Hours, 4);
  // Cy's PE activity is the one with 1B; 1A belongs to Bob's.
  EXPECT_EQ(teacher->Rows[2].Cells[0].With, "1B");
  auto entries = EntriesOf(t, Whose::Teacher);
  ASSERT_EQ(entries.size(), 3u);
  // Entries are sorted by name, so Ann comes first, with 2 + 1 periods.
  EXPECT_EQ(entries[0].Hours, 3);  // Ann
  EXPECT_FALSE(GridOf(t, Whose::Class, 7));
}

}  // namespace
