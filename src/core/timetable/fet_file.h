#pragma once
// The school as a FET input file: the days and periods of the week, the subjects, the teachers,
// each class as a year, and each activity as `Hours` one-period lessons of one activity group
// (FET's Duration 1, Total_Duration the hours), with the basic compulsory constraints and a
// "min 1 day between" constraint at 95 % for every group of two or more lessons.
//
// FET numbers the lessons: lesson k (1-based) of the file is Lessons[k-1], which is how its
// placements are read back without depending on names.
#include <cstdint>
#include <string>
#include <vector>

#include "core/timetable/school.h"
#include "core/timetable/week.h"

namespace timetable {

struct Lesson {
  std::uint64_t ActivityID = 0;
  std::uint64_t TeacherID = 0;
  std::uint64_t ClassID = 0;
  std::uint64_t SubjectID = 0;
};

struct FetFile {
  std::string Text;
  std::vector<Lesson> Lessons;
};

FetFile MakeFetFile(const School& school, const Week& week);

// Text with XML's special characters (& < > " ') written as entities and the control characters
// XML cannot carry as spaces.
std::string EscapeXml(std::string_view text);

}  // namespace timetable
