#pragma once
// The school as a FET input file: the days and the periods of the week (named after their
// times), the subjects, the teachers, each class as a year, and each activity as its lessons: one
// FET activity per lesson, as long as the lesson (Duration), the lessons of one activity in one
// activity group (Total_Duration their sum). Activities of one shared group become one FET
// activity per lesson with all their teachers and classes. Then the constraints: the basic
// compulsory ones, the fixed lessons where they must stay, each teacher's unavailable periods and
// most days a week, and the week's rules with their weights (the lessons of an activity on
// different days for every group of two or more lessons).
//
// FET numbers its activities: activity k (1-based) of the file is Lessons[k-1], which is how its
// placements are read back without depending on names.
#include <cstdint>
#include <string>
#include <vector>

#include "core/timetable/school.h"
#include "core/timetable/week.h"

namespace timetable {

// One FET activity: lesson `Lesson` (0-based) of each of the activities taught together.
struct FetLesson {
  std::vector<const Lessons*> Activities;
  int Lesson = 0;
  int Length = 1;
};

struct FetFile {
  std::string Text;
  std::vector<FetLesson> Lessons;
};

// The file refers to the school's activities: it must not outlive `school`.
FetFile MakeFetFile(const School& school, const Week& week);

// Text with XML's special characters (& < > " ') written as entities and the control characters
// XML cannot carry as spaces.
std::string EscapeXml(std::string_view text);

}  // namespace timetable
