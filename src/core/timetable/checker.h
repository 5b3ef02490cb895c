#pragma once
// Our own reading of a timetable against what was asked of it, independent of FET: every lesson
// of every activity placed exactly once and within the week, as long as asked; no teacher and no
// class in two lessons at once; lessons taught together at the same time; no lesson in a
// teacher's unavailable period nor on more days than the teacher allows; every rule of weight
// 100 held. Rules below 100 may be broken: they are only reported as such.
#include <string>
#include <vector>

#include "core/timetable/school.h"
#include "core/timetable/timetable.h"
#include "core/timetable/week.h"

namespace timetable {

// What is wrong, one sentence each; empty when the timetable holds.
std::vector<std::string> Check(const Timetable& t, const School& school, const Week& week);

// One thing wrong: Must when a rule of weight 100 (or the week itself) is broken, else a rule
// below 100 that is wished for but may be broken.
struct Fault {
  std::string Text;
  bool Must = true;
  bool operator==(const Fault&) const = default;
};
// Every fault, the broken wishes among them; Check is the musts of this.
std::vector<Fault> Review(const Timetable& t, const School& school, const Week& week);

// A lesson as people name it: "Maths 1A (Rossi)".
std::string LessonName(const Placed& p);
// A period as people name it: "Monday period 3".
std::string PeriodName(const Week& week, int day, int period);

// Before FET runs: what makes the school impossible by counting alone (a class or a teacher with
// more hours than periods they can have, a lesson longer than a day), every cause in plain words.
std::vector<std::string> Overfull(const School& school, const Week& week);

}  // namespace timetable
