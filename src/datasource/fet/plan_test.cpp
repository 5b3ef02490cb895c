/*
 * Checks MakePlan mostly through whole files: a test takes the text of SmallFile, often changes or
 * adds a few elements, reads it with Read and looks at the plan. Only the period times use a File
 * built by hand. The edits search for literal text, so a change to the small file can shift or
 * break what they hit. Notes are compared by parts of their wording, and the last test needs one
 * of FET's example schools on the machine.
 */
#include "datasource/fet/plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "datasource/fet/small_file.h"

namespace fet {
namespace {

// EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which does not compile in a
// function that returns a Plan.
Plan PlanOf(std::string text) {
  auto file = Read(text);
  EXPECT_TRUE(file) << file.error();
  return MakePlan(*file);
}

// Both parts have to be in the same note, so a kind from one line and a reason from another do not
// pass.
bool Lists(const std::vector<Note>& notes, std::string_view what, std::string_view how) {
  for (const Note& n : notes)
    if (n.What.find(what) != std::string::npos && n.How.find(how) != std::string::npos) return true;
  return false;
}

TEST(FetPlan, MapsClassesSplitsAndSharedLessons) {
  Plan plan = PlanOf(SmallFile());
  EXPECT_EQ(plan.Teachers, (std::vector<std::string>{"O'Neil, \"Bob\"", "Rossi"}));
  // Groups are classes; a year without groups is a class of its own.
  EXPECT_EQ(plan.Classes, (std::vector<std::string>{"1 A", "1 B", "Evening"}));
  // The file has four activities: 1 and 2 are one split and become one row, 3 becomes two rows,
  // and 4 is inactive.
  ASSERT_EQ(plan.Activities.size(), 3u);
  const PlannedActivity& maths = plan.Activities[0];
  EXPECT_EQ(maths.Class, "1 A");
  EXPECT_EQ(maths.Hours, 3);
  EXPECT_EQ(maths.Lessons, "2+1");
  EXPECT_EQ(maths.SharedGroup, 0);
  // Two teachers for the year's two classes: a pair each, taught together.
  const PlannedActivity &art1 = plan.Activities[1], &art2 = plan.Activities[2];
  EXPECT_EQ(art1.Teacher, "Rossi");
  EXPECT_EQ(art1.Class, "1 A");
  EXPECT_EQ(art2.Teacher, "O'Neil, \"Bob\"");
  EXPECT_EQ(art2.Class, "1 B");
  EXPECT_NE(art1.SharedGroup, 0);
  EXPECT_EQ(art1.SharedGroup, art2.SharedGroup);
  // A one-period lesson leaves Lessons empty rather than "1".
  EXPECT_EQ(art1.Lessons, "");
  EXPECT_TRUE(Lists(plan.LeftOut, "activity 4", "inactive"));
}

TEST(FetPlan, ASubgroupIsItsClassAndATeacherOfSeveralClassesSharesOneLesson) {
  std::string text = SmallFile();
  // The closing Activity tag in the search makes it find an activity and not a constraint. 22 is
  // the length of the Active element alone, so that tag stays in the text.
  text.replace(text.find("<Active>false</Active></Activity>"), 22, "<Active>true</Active>");
  // The 26 characters are the whole Students element. 1 A-y stands for its class 1 A, so the
  // activity now has two classes and one teacher, who is repeated in both rows.
  text.replace(text.find("<Students>1 A-y</Students>"), 26,
               "<Students>1 A-y</Students><Students>1 B</Students>");
  Plan plan = PlanOf(text);
  // The small file's three rows and two more for activity 4, now active.
  ASSERT_EQ(plan.Activities.size(), 5u);
  EXPECT_EQ(plan.Activities[3].Class, "1 A");
  EXPECT_EQ(plan.Activities[4].Class, "1 B");
  EXPECT_EQ(plan.Activities[3].Teacher, "Rossi");
  EXPECT_EQ(plan.Activities[4].Teacher, "Rossi");
  EXPECT_EQ(plan.Activities[3].SharedGroup, plan.Activities[4].SharedGroup);
  // Each shared activity has a number of its own: rows 1 and 2 have one, rows 3 and 4 the next.
  EXPECT_NE(plan.Activities[3].SharedGroup, plan.Activities[1].SharedGroup);
}

TEST(FetPlan, TakesAvailabilityAndRulesAndSaysWhyTheRestIsLeftOut) {
  Plan plan = PlanOf(SmallFile());
  ASSERT_EQ(plan.Availabilities.size(), 1u);
  EXPECT_EQ(plan.Availabilities[0].Teacher, "Rossi");
  EXPECT_EQ(plan.Availabilities[0].Unavailable, (std::vector<Slot>{{1, 0}, {1, 2}}));
  EXPECT_EQ(plan.Availabilities[0].MaxDays, 1);
  ASSERT_EQ(plan.Rules.size(), 2u);
  // The different-days rule is added after the others, so it is the last one here.
  EXPECT_EQ(plan.Rules[0].Key, kStudentsGapsWeek);
  EXPECT_EQ(plan.Rules[0].Value, 0);
  EXPECT_EQ(plan.Rules[1].Key, kDifferentDays);
  EXPECT_EQ(plan.Rules[1].Weight, 95);
  EXPECT_TRUE(Lists(plan.Mapped, "1 × Teacher not available times", "taken"));
  EXPECT_TRUE(Lists(plan.LeftOut, "Activity preferred starting time", "does not fix when"));
  EXPECT_TRUE(Lists(plan.LeftOut, "Teacher max gaps per week", "inactive"));
  EXPECT_TRUE(Lists(plan.LeftOut, "1 space constraints", "no rooms"));
}

TEST(FetPlan, AWeightedAvailabilityAndAPerTeacherRuleAreLeftOut) {
  std::string text = SmallFile();
  text.replace(text.find("<Weight_Percentage>100</Weight_Percentage><Teacher>Rossi"), 37,
               "<Weight_Percentage>80</Weight_Percentage>");
  // Inactive is tested before the kind, so the constraint has to be made active for the reason
  // about single teachers to show.
  text.replace(text.find("<Max_Gaps>1</Max_Gaps><Active>false"), 35,
               "<Max_Gaps>1</Max_Gaps><Active>true");
  Plan plan = PlanOf(text);
  // The entry is still there because the teacher's limit on days makes one; only the unavailable
  // periods are gone.
  ASSERT_EQ(plan.Availabilities.size(), 1u);
  EXPECT_TRUE(plan.Availabilities[0].Unavailable.empty());
  EXPECT_TRUE(Lists(plan.LeftOut, "Teacher not available times", "is not"));
  EXPECT_TRUE(Lists(plan.LeftOut, "Teacher max gaps per week", "every teacher alike"));
}

// Ends given in the names win over the shortest step, which in the third case is 50 minutes and
// not 45. Names without a time, or times that go backwards, make all periods an hour each from
// 08:00.
TEST(FetPlan, PeriodTimesComeFromTheHoursNamesWhenEachIsATime) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> times;  // "starts-ends" each
  } cases[] = {
      {{"08:00", "09:00", "10:00"}, {"08:00-09:00", "09:00-10:00", "10:00-11:00"}},
      // The shortest step is the period's length; a break stays a break.
      {{"07:50", "08:50", "09:50", "10:55"},
       {"07:50-08:50", "08:50-09:50", "09:50-10:50", "10:55-11:55"}},
      {{"8.00-8.45", "8.50-9.35"}, {"08:00-08:45", "08:50-09:35"}},
      {{"1", "2"}, {"08:00-09:00", "09:00-10:00"}},
      {{"09:00", "08:00"}, {"08:00-09:00", "09:00-10:00"}},
  };
  for (const Case& c : cases) {
    // Set up without Read: with no activities or constraints, the other steps of MakePlan have
    // nothing to look up.
    File file;
    file.Days = {"Mon"};
    file.Hours = c.names;
    std::vector<std::string> times;
    for (const Period& p : MakePlan(file).Times) times.push_back(p.Starts + "-" + p.Ends);
    EXPECT_EQ(times, c.times) << c.names.front();
  }
}

TEST(FetPlan, OfTwoRulesOfAKindTheOneOfTheHighestWeightIsTaken) {
  std::string text = SmallFile();
  // Added at the end of the list with the 50 % rule first, so going by file order, or by the lower
  // limit alone, would give 2 and not 3.
  text.insert(text.find("</Time_Constraints_List>"),
              "<ConstraintStudentsMaxHoursDaily><Weight_Percentage>50</Weight_Percentage>"
              "<Maximum_Hours_Daily>2</Maximum_Hours_Daily></ConstraintStudentsMaxHoursDaily>"
              "<ConstraintStudentsMaxHoursDaily><Weight_Percentage>100</Weight_Percentage>"
              "<Maximum_Hours_Daily>3</Maximum_Hours_Daily></ConstraintStudentsMaxHoursDaily>");
  Plan plan = PlanOf(text);
  ASSERT_EQ(plan.Rules.size(), 3u);
  // Index 1 by the order of the keys: students_gaps, then students_hours_day, with different_days
  // added last.
  EXPECT_EQ(plan.Rules[1].Key, kStudentsHoursDay);
  EXPECT_EQ(plan.Rules[1].Value, 3);
  EXPECT_EQ(plan.Rules[1].Weight, 100);
  EXPECT_TRUE(Lists(plan.LeftOut, "1 × Students max hours daily", "highest weight"));
}

TEST(FetPlan, AGapsRuleThatNeedNotHoldIsLeftOut) {
  std::string text = SmallFile();
  // Serves both to find the place and to give the length to replace, so the two cannot drift
  // apart.
  std::string must = "<Weight_Percentage>100</Weight_Percentage><Max_Gaps>0</Max_Gaps>";
  text.replace(text.find(must), must.size(),
               "<Weight_Percentage>90</Weight_Percentage><Max_Gaps>0</Max_Gaps>");
  Plan plan = PlanOf(text);
  // The small file gives two rules; at 90 % the gaps rule is left out and the different-days one
  // remains.
  ASSERT_EQ(plan.Rules.size(), 1u);
  EXPECT_EQ(plan.Rules[0].Key, kDifferentDays);
  EXPECT_TRUE(Lists(plan.LeftOut, "1 × Students max gaps per week", "must hold"));
}

TEST(FetPlan, TheFewestHoursADayAreTakenOnlyWhereADayWithoutLessonsIsAllowed) {
  // Adds the rules to the end of a fresh small file, so the three plans below do not affect each
  // other.
  auto with = [](std::string_view rules) {
    std::string text = SmallFile();
    text.insert(text.find("</Time_Constraints_List>"), rules);
    return PlanOf(text);
  };
  Plan allowed = with(
      "<ConstraintStudentsMinHoursDaily><Weight_Percentage>100</Weight_Percentage>"
      "<Minimum_Hours_Daily>2</Minimum_Hours_Daily><Allow_Empty_Days>true</Allow_Empty_Days>"
      "</ConstraintStudentsMinHoursDaily>");
  ASSERT_EQ(allowed.Rules.size(), 3u);
  EXPECT_EQ(allowed.Rules[1].Key, kStudentsMinHoursDay);
  EXPECT_EQ(allowed.Rules[1].Value, 2);
  Plan every_day = with(
      "<ConstraintStudentsMinHoursDaily><Weight_Percentage>100</Weight_Percentage>"
      "<Minimum_Hours_Daily>2</Minimum_Hours_Daily><Allow_Empty_Days>false</Allow_Empty_Days>"
      "</ConstraintStudentsMinHoursDaily>");
  // Two is what the small file gives by itself, so the added rule is not among them.
  EXPECT_EQ(every_day.Rules.size(), 2u);
  EXPECT_TRUE(Lists(every_day.LeftOut, "Students min hours daily", "day without lessons"));
  // The most and the fewest are one rule of one weight.
  Plan apart = with(
      "<ConstraintStudentsMaxHoursDaily><Weight_Percentage>90</Weight_Percentage>"
      "<Maximum_Hours_Daily>3</Maximum_Hours_Daily></ConstraintStudentsMaxHoursDaily>"
      "<ConstraintStudentsMinHoursDaily><Weight_Percentage>100</Weight_Percentage>"
      "<Minimum_Hours_Daily>2</Minimum_Hours_Daily><Allow_Empty_Days>true</Allow_Empty_Days>"
      "</ConstraintStudentsMinHoursDaily>");
  // The small file's two and the most-hours rule at 90 %; the fewest-hours one at 100 % has given
  // way to it.
  EXPECT_EQ(apart.Rules.size(), 3u);
  EXPECT_TRUE(Lists(apart.LeftOut, "Students min hours daily", "one weight"));
  // The rule is first counted as taken and then dropped, so this checks that its count was taken
  // back.
  EXPECT_FALSE(Lists(apart.Mapped, "Students min hours daily", "taken"));
}

TEST(FetPlan, TakesEachTeachersAvailabilityFromARealSchool) {
  std::ifstream in(
      "/usr/share/doc/fet-data/examples/FET-5-official/Italy/2009/liceo-scientifico.fet");
  std::stringstream text;
  text << in.rdbuf();
  Plan plan = PlanOf(text.str());
  std::size_t away = 0;
  for (const Availability& a : plan.Availabilities) {
    EXPECT_NE(std::find(plan.Teachers.begin(), plan.Teachers.end(), a.Teacher), plan.Teachers.end())
        << a.Teacher;
    // An entry may hold only a limit on days, so just those with unavailable periods are counted.
    away += a.Unavailable.empty() ? 0 : 1;
  }
  EXPECT_EQ(away, 12u);
}

}  // namespace
}  // namespace fet
