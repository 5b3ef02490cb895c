#include "core/api/cover_rank.h"

#include <gtest/gtest.h>

namespace api {
namespace {

timetable::Placed Lesson(std::uint64_t activity, std::uint64_t teacher, std::uint64_t cls,
                         std::uint64_t subject, int day, int period, int length = 1) {
  timetable::Placed p;
  p.ActivityID = activity;
  p.TeacherID = teacher;
  p.ClassID = cls;
  p.SubjectID = subject;
  p.Day = day;
  p.Period = period;
  p.Length = length;
  p.Class = "C" + std::to_string(cls);
  p.Subject = "S" + std::to_string(subject);
  p.Teacher = "T" + std::to_string(teacher);
  return p;
}

// Teacher 1 is absent on day 1; their lesson in period 2 (class 10, subject 20) needs a cover.
// Every other teacher is there for one reason to be left out or one key of the ranking.
struct CoverRank : testing::Test {
  timetable::Timetable t;
  CoverDay day;

  void SetUp() override {
    t.Lessons = {
        Lesson(1, 1, 10, 20, 1, 2),    Lesson(2, 1, 11, 20, 1, 4),
        Lesson(3, 2, 12, 21, 1, 1, 2),  // 2: a block over periods 1 and 2 - busy
        Lesson(4, 3, 10, 21, 1, 3),     // 3: teaches the class, free in period 2
        Lesson(5, 4, 13, 20, 0, 2),     // 4: teaches the subject, another day
        Lesson(6, 5, 13, 22, 0, 0),     // 5: neither
        Lesson(7, 6, 10, 22, 2, 0),     // 6: teaches the class, unavailable then
        Lesson(8, 7, 10, 22, 3, 0),     // 7: teaches the class, absent in period 2 too
        Lesson(9, 8, 10, 20, 4, 0),     // 8: class and subject, covering another lesson then
        Lesson(10, 9, 14, 20, 4, 1),    // 9: teaches the subject, more covers this month
        Lesson(11, 10, 10, 20, 2, 5),   // 10: class and subject, free
        Lesson(12, 11, 15, 23, 1, 2),   // 11: absent, lesson at the same time
    };
    day.Timetable = &t;
    day.Weekday = 1;
    day.Absent = {{1, {0, 1, 2, 3, 4, 5}}, {7, {2}}, {11, {2}}};
    day.Covers = {{{2, 12}, 8}};
    day.MonthCovers = {{9, 3}, {4, 1}};
    day.Unavailable = {{6, {{1, 2}}}};
    for (std::uint64_t id = 1; id <= 12; ++id)
      day.Teachers.emplace_back(id, "T" + std::to_string(100 - id));
  }
};

TEST_F(CoverRank, OnlyTheFreeAndAvailableAreOfferedInTheRankedOrder) {
  auto needs = coverNeeds(day);
  ASSERT_EQ(needs.size(), 3u);  // teacher 1's two lessons, teacher 11's one
  const CoverNeed& need = needs[0];
  EXPECT_EQ(need.Period, 2);
  EXPECT_EQ(need.ActivityID, 1u);
  std::vector<std::uint64_t> ids;
  for (const CoverCandidate& c : coverCandidates(day, need)) ids.push_back(c.ID);
  // Class and subject (10), class (3), subject with fewer covers (4) before more (9), then the
  // rest by name (12 is "T88", 5 is "T95").
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{10, 3, 4, 9, 12, 5}));
}

TEST_F(CoverRank, TheTeacherCoveringThisVeryLessonStaysOffered) {
  day.Covers = {{{2, 1}, 10}};
  auto candidates = coverCandidates(day, coverNeeds(day)[0]);
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates.front().ID, 10u);
  // In another lesson of the same period teacher 10 is taken.
  for (const CoverCandidate& c : coverCandidates(day, coverNeeds(day)[1])) EXPECT_NE(c.ID, 10u);
}

}  // namespace
}  // namespace api
