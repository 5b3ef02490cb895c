#pragma once
// A change by hand looked at before it is kept: a lesson moved to another period, or two lessons
// swapped; a lesson taught together moves with its partners. Whether it may be made is the
// checker's word, so the rules are the ones generation keeps and are written once: the faults
// the timetable has after the change and had not before are what the change breaks. One that
// must hold (weight 100, or the week itself) refuses the change; a rule below 100 is a warning
// the user may accept.
#include <string>
#include <vector>

#include "core/timetable/school.h"
#include "core/timetable/timetable.h"
#include "core/timetable/versions.h"
#include "core/timetable/week.h"

namespace timetable {

struct Change {
  enum class Kind { Move, Swap };
  Kind What = Kind::Move;
  LessonRef Lesson;
  int Day = 0, Period = 0;  // a move: where the lesson starts
  LessonRef With;           // a swap: the other lesson
};

struct Proposal {
  std::string Refusal;                // the change cannot be made at all (bad input)
  std::vector<std::string> Clashes;   // rules that must hold and would not
  std::vector<std::string> Warnings;  // rules below 100 that would be broken
  std::vector<Placement> Moves;       // where each lesson that moves goes
  std::string Note;                   // what changes, in words: "Moved Maths 1A (Rossi) from…"
  std::string Doing;                  // the same, as it is tried: "Moving Maths 1A (Rossi) from…"

  bool Allowed(bool warnings_accepted) const {
    return Refusal.empty() && Clashes.empty() && (warnings_accepted || Warnings.empty());
  }
};

// The change made on `t` and checked against the school and the week (the timetable's days and
// periods with the rules as they are now).
Proposal Propose(const Timetable& t, const School& school, const Week& week, const Change& change);

// `lesson` and the lessons taught together with it in `t` (the same lesson of each activity of
// its shared group), `lesson` first; empty when `t` has no such lesson.
std::vector<LessonRef> Together(const Timetable& t, const School& school, const LessonRef& lesson);

// The placed lesson of `t`, or null.
const Placed* Find(const Timetable& t, const LessonRef& lesson);

}  // namespace timetable
