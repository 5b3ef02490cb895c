// Moves and swaps by hand against each rule generation keeps: every case a clash the change must
// be refused for (or a warning, for a rule below 100), and the ones that may be made.
#include "core/timetable/adjust.h"

#include <gtest/gtest.h>

#include "core/timetable/changes.h"
#include "core/timetable/checker.h"

namespace {
using namespace timetable;

// Two classes, four teachers. 1A: Maths (Ann) as two lessons, PE (Bob) taught together with
// 1B's PE (Cy), Art (Dee). 1B: Art (Cy) as one block of two, History (Ann). Dee cannot teach on
// Wednesday's first period; Ann teaches on at most two days.
School Small() {
  School s;
  s.Teachers = {{1, "Ann"}, {2, "Bob"}, {3, "Cy"}, {4, "Dee"}};
  s.Classes = {{1, "1A"}, {2, "1B"}};
  s.Subjects = {{1, "Maths"}, {2, "PE"}, {3, "Art"}, {4, "History"}};
  s.Activities = {{1, 1, 1, 1, 2, {1, 1}, 0}, {2, 2, 1, 2, 1, {}, 9}, {3, 3, 2, 2, 1, {}, 9},
                  {4, 3, 2, 3, 2, {2}, 0},    {5, 1, 2, 4, 1, {}, 0}, {6, 4, 1, 3, 1, {}, 0}};
  s.Unavailable[4] = {{2, 0}};
  s.MaxDays[1] = 2;
  return s;
}

// Three days of four periods; no rule on gaps, lessons of an activity on different days wished
// for at 95.
Week Days3() {
  Week w;
  w.Days = 3;
  w.Periods = Week::HourlyPeriods("08:00", 4);
  w.Rules.StudentsGaps = {0, 0, 0};
  w.Rules.DifferentDays = {95, 1, 0};
  return w;
}

Placed At(const School& s, std::uint64_t activity, int lesson, int day, int period) {
  for (const Lessons& a : s.Activities)
    if (a.ActivityID == activity)
      return {day,
              period,
              a.Split()[lesson],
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

// Monday: 1A Maths, PE, Art; 1B PE, Art (2). Tuesday: 1A Maths; 1B History at period 2.
Timetable Week1(const School& s, const Week& w) {
  Timetable t;
  t.ID = 7;
  t.Week = w;
  t.Lessons = {At(s, 1, 0, 0, 0), At(s, 1, 1, 1, 0), At(s, 2, 0, 0, 1), At(s, 3, 0, 0, 1),
               At(s, 4, 0, 0, 2), At(s, 5, 0, 1, 1), At(s, 6, 0, 0, 2)};
  return t;
}

Change Move(std::uint64_t activity, int lesson, int day, int period) {
  Change c;
  c.Lesson = {activity, lesson};
  c.Day = day;
  c.Period = period;
  return c;
}

Change Swap(std::uint64_t activity, std::uint64_t with) {
  Change c;
  c.What = Change::Kind::Swap;
  c.Lesson = {activity, 0};
  c.With = {with, 0};
  return c;
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += t + "\n";
  return out;
}

TEST(Adjust, EachRuleRefusesItsClashAndAllowsWhatKeepsIt) {
  const School school = Small();
  const Week week = Days3();
  ASSERT_TRUE(Review(Week1(school, week), school, week).empty())
      << Review(Week1(school, week), school, week).front().Text;

  enum Says { Refusal, Clash, Warning, Fine };
  struct Case {
    const char* what;
    Change change;
    Says says;
    const char* text;
    int weight_of_gaps = 0;
  };
  const Case cases[] = {
      {"teacher busy", Move(5, 0, 1, 0), Clash,
       "The teacher Ann has two lessons on Tuesday period 1: Maths 1A (Ann) and History 1B (Ann)"},
      {"class busy", Move(6, 0, 0, 1), Clash, "The class 1A has two lessons on Monday period 2"},
      {"teacher unavailable", Move(6, 0, 2, 0), Clash,
       "Art 1A (Dee) (activity 6) lesson 1 is in a period its teacher cannot teach (Wednesday "
       "period 1)"},
      {"block leaving its day", Move(4, 0, 1, 3), Clash, "runs past the end of the day"},
      {"shared lesson's partner busy", Move(2, 0, 1, 1), Clash,
       "The class 1B has two lessons on Tuesday period 2"},
      {"most days a week", Move(5, 0, 2, 1), Clash,
       "The teacher Ann teaches on 3 days, more than 2"},
      {"students' gaps at 100", Move(6, 0, 0, 3), Clash, "The class 1A has 1 gaps a week", 100},
      {"different days below 100", Move(1, 1, 0, 3), Warning,
       "Activity 1 (Maths 1A (Ann)) has lessons fewer than 1 days apart"},
      {"swap onto a clash", Swap(6, 2), Clash, "The class 1B has two lessons on Monday period 3"},
      {"outside the week: day", Move(6, 0, 3, 0), Refusal, "Day 4 period 1 is outside the week"},
      {"outside the week: period", Move(6, 0, 0, 4), Refusal, "outside the week of 3 days of 4"},
      {"unknown lesson", Move(99, 0, 0, 0), Refusal, "not in this version"},
      {"lesson the activity has not", Move(6, 1, 2, 2), Refusal, "not in this version"},
      {"swap with itself", Swap(2, 3), Refusal, "cannot be swapped with itself"},
      {"where it is already", Move(6, 0, 0, 2), Refusal, "on Monday period 3 already"},
      {"shared lesson moves together", Move(2, 0, 2, 2), Fine,
       "Moved PE 1A (Bob) and PE 1B (Cy) from Monday period 2 to Wednesday period 3"},
      {"swap", Swap(6, 1), Fine,
       "Swapped Art 1A (Dee) on Monday period 3 with Maths 1A (Ann) on Monday period 1"},
  };
  for (const Case& c : cases) {
    Week rules = week;
    rules.Rules.StudentsGaps.Weight = c.weight_of_gaps;
    Proposal p = Propose(Week1(school, week), school, rules, c.change);
    std::string all = p.Refusal + "\n" + Joined(p.Clashes) + Joined(p.Warnings) + p.Note;
    EXPECT_NE(all.find(c.text), std::string::npos) << c.what << ":\n" << all;
    EXPECT_EQ(!p.Refusal.empty(), c.says == Refusal) << c.what << ":\n" << all;
    EXPECT_EQ(!p.Clashes.empty(), c.says == Clash) << c.what << ":\n" << all;
    EXPECT_EQ(!p.Warnings.empty(), c.says == Warning) << c.what << ":\n" << all;
    EXPECT_EQ(p.Allowed(false), c.says == Fine) << c.what;
    EXPECT_EQ(p.Allowed(true), c.says == Fine || c.says == Warning) << c.what;
  }
}

TEST(Adjust, MovesNameEveryLessonThatGoesAndLockedLessonsStay) {
  const School school = Small();
  const Week week = Days3();
  Timetable t = Week1(school, week);
  Proposal shared = Propose(t, school, week, Move(3, 0, 2, 2));
  ASSERT_EQ(shared.Moves.size(), 2u) << "1B's PE takes 1A's along";
  EXPECT_EQ(shared.Moves[0].Lesson, (LessonRef{3, 0}));
  EXPECT_EQ(shared.Moves[1].Lesson, (LessonRef{2, 0}));
  EXPECT_EQ(shared.Moves[1].Day, 2);

  Proposal swap = Propose(t, school, week, Swap(6, 1));
  ASSERT_EQ(swap.Moves.size(), 2u);
  EXPECT_EQ(swap.Moves[0].Period, 0);
  EXPECT_EQ(swap.Moves[1].Period, 2);

  // A lesson whose activity is gone since cannot be checked, so it stays.
  School without = school;
  without.Activities.pop_back();
  EXPECT_NE(Propose(t, without, week, Move(6, 0, 2, 3)).Refusal.find("no longer scheduled"),
            std::string::npos);
  EXPECT_NE(Propose(t, without, week, Swap(1, 6)).Refusal.find("no longer scheduled"),
            std::string::npos);

  t.Lessons[3].Locked = true;  // 1B's PE: 1A's moves with it, so it cannot move either
  for (const Change& c : {Move(2, 0, 2, 2), Swap(6, 2), Swap(2, 6)})
    EXPECT_NE(Propose(t, school, week, c).Refusal.find("PE 1B (Cy) is locked"), std::string::npos);
}

TEST(Changes, AddedRemovedAndMovedActivitiesAndTheLessonsKept) {
  School school = Small();
  const Week week = Days3();
  Timetable t = Week1(school, week);
  t.Lessons[4].Locked = true;  // 1B's Art
  EXPECT_FALSE(ChangesSince(t, school).Any());
  EXPECT_EQ(Kept(t, school, week, true).size(), t.Lessons.size());
  EXPECT_EQ(Kept(t, school, week, false).size(), 1u);

  school.Activities[5].TeacherID = 2;                      // 1A's Art to Bob
  school.Activities.erase(school.Activities.begin() + 4);  // 1B's History gone
  school.Activities.push_back({7, 4, 2, 1, 1, {}, 0});     // Maths for 1B
  auto changes = ChangesSince(t, school);
  EXPECT_EQ(Joined(changes.Added), "Maths 1B (Dee), 1 h\n");
  EXPECT_EQ(Joined(changes.Removed), "History 1B (Ann)\n");
  EXPECT_EQ(Joined(changes.Moved), "Art 1A (Dee) is now Art 1A (Bob)\n");
  auto kept = Kept(t, school, week, true);
  EXPECT_EQ(kept.size(), 5u) << "both of Maths 1A, the shared PE, 1B's Art";
  EXPECT_FALSE(kept.contains({6, 0}));
  EXPECT_FALSE(kept.contains({5, 0}));
  EXPECT_EQ(kept.at({4, 0}), (Slot{0, 2}));

  // A lesson split another way is no longer the lesson that was placed.
  school.Activities[0].Blocks = {2};
  EXPECT_FALSE(Kept(t, school, week, true).contains({1, 0}));
  EXPECT_EQ(Joined(ChangesSince(t, school).Moved).find("Maths 1A (Ann) has other lessons now"), 0u);
}

}  // namespace
