/*
 * Builds a school in memory with IDs counted from 1, the same for the same arguments.
 */
#include "support/school.h"

#include <algorithm>
#include <string>

namespace test_support {

timetable::School MakeSchool(int teachers, int classes, int subjects, int class_hours) {
  timetable::School s;
  s.Name = "Test school";
  for (int t = 1; t <= teachers; ++t) s.Teachers[t] = "Teacher " + std::to_string(t);
  // 1A..5A, 1B..5B, ...: five years of sections.
  for (int c = 1; c <= classes; ++c)
    s.Classes[c] = std::to_string((c - 1) % 5 + 1) + char('A' + (c - 1) / 5);
  for (int j = 1; j <= subjects; ++j) s.Subjects[j] = "Subject " + std::to_string(j);
  std::uint64_t id = 1;
  int next_teacher = 0;
  for (int c = 1; c <= classes; ++c) {
    int left = class_hours;
    for (int j = 0; left > 0; ++j) {
      // The first three activities take up to 4 hours and later ones up to 2, so 10 hours become
      // 4, 4 and 2.
      int hours = std::min(left, j < 3 ? 4 : 2);
      int subject = (c + j) % subjects + 1;
      // The counter runs on across classes, so the next class starts with the next teacher.
      int teacher = next_teacher++ % teachers + 1;
      s.Activities.push_back(
          {id++, std::uint64_t(teacher), std::uint64_t(c), std::uint64_t(subject), hours, {}, 0});
      left -= hours;
    }
  }
  return s;
}

}  // namespace test_support
