#pragma once
// Our own reading of a timetable against what was asked of it, independent of FET: every lesson
// of every activity placed exactly once and within the week, as long as asked; no teacher and no
// class in two lessons at once; lessons taught together at the same time; no lesson in a
// teacher's unavailable period nor on more days than the teacher allows; every rule of weight
// 100 held. Rules below 100 may be broken and are not checked.
#include <string>
#include <vector>

#include "core/timetable/school.h"
#include "core/timetable/timetable.h"
#include "core/timetable/week.h"

namespace timetable {

// What is wrong, one sentence each; empty when the timetable holds.
std::vector<std::string> Check(const Timetable& t, const School& school, const Week& week);

// Before FET runs: what makes the school impossible by counting alone (a class or a teacher with
// more hours than periods they can have, a lesson longer than a day), every cause in plain words.
std::vector<std::string> Overfull(const School& school, const Week& week);

}  // namespace timetable
