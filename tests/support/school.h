#pragma once
// A made-up school for timetable tests and benchmarks: `classes` classes of `class_hours` weekly
// hours each, as activities of two to four hours spread over the subjects and handed to the
// teachers in turn, so every teacher gets about the same load.
#include "core/timetable/school.h"

namespace test_support {

timetable::School MakeSchool(int teachers, int classes, int subjects, int class_hours);

}  // namespace test_support
