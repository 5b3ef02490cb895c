/*
 * Works out what a move or a swap of a lesson would do, without touching the timetable it is
 * given. Propose first asks Refusal whether the change is possible, then lists new places for
 * every lesson taught together with the chosen one, applies them to a copy and reviews the
 * timetable before and after. Compare keeps only the faults that the change adds. Refusal has to
 * come first, because the code after it follows the results of Find without checking for null.
 */
#include "core/timetable/adjust.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/timetable/checker.h"
#include "core/timetable/words.h"

namespace timetable {
namespace {

// The names of a lesson taught together, "Maths 1A (Rossi) and Maths 1B (Rossi)".
std::string NamesOf(const Timetable& t, const std::vector<LessonRef>& unit) {
  // Names are joined from the left, so three lessons read "A and B and C".
  std::string names;
  for (const LessonRef& l : unit)
    if (const Placed* p = Find(t, l))
      names = names.empty() ? LessonName(*p) : tr("{1} and {2}", {names, LessonName(*p)});
  return names;
}

// Every lesson of `unit` to start at day and period.
void MoveTo(std::vector<Placement>& moves, const std::vector<LessonRef>& unit, int day,
            int period) {
  for (const LessonRef& l : unit) moves.push_back({l, day, period});
}

// Where the faults of `after` that `before` has not go: musts are clashes, the rest warnings.
void Compare(const std::vector<Fault>& before, std::vector<Fault> after, Proposal& out) {
  // A working copy, because each match is used up: if a fault occurs twice before and three times
  // after, one is reported as new.
  std::vector<Fault> old = before;
  for (Fault& f : after) {
    auto same = std::find(old.begin(), old.end(), f);
    if (same != old.end()) {
      old.erase(same);
      continue;
    }
    (f.Must ? out.Clashes : out.Warnings).push_back(std::move(f.Text));
  }
}

// Gives the first reason against the change, or an empty text when there is none. The order
// matters: the checks further down rely on the lessons having been found.
std::string Refusal(const Timetable& t, const School& school, const Week& week, const Change& c) {
  if (!Find(t, c.Lesson)) return tr("That lesson is not in this version of the timetable.");
  // A timetable can still hold lessons of an activity that the school no longer lists.
  auto asked = [&](const LessonRef& l) {
    return std::any_of(school.Activities.begin(), school.Activities.end(),
                       [&](const Lessons& a) { return a.ActivityID == l.Activity; });
  };
  // A partner that cannot be found passes this test, so that the swap branch below can give its
  // more exact message.
  if (!asked(c.Lesson) || (c.What == Change::Kind::Swap && Find(t, c.With) && !asked(c.With)))
    return tr(
        "That lesson's activity is no longer scheduled; generate the timetable again to place "
        "what changed.");
  if (c.What == Change::Kind::Swap) {
    if (!Find(t, c.With))
      return tr("The lesson to swap with is not in this version of the timetable.");
    // Lessons taught together share one place, so a partner from the same group counts as the
    // lesson itself.
    auto unit = Together(t, school, c.Lesson);
    if (std::find(unit.begin(), unit.end(), c.With) != unit.end())
      return tr("A lesson cannot be swapped with itself.");
  } else if (c.Day < 0 || c.Day >= week.Days || c.Period < 0 || c.Period >= week.PeriodCount()) {
    // Days and periods count from 0 inside and from 1 in the message: day 0, period 9 is shown as
    // day 1, period 10.
    return tr("Day {1} period {2} is outside the week of {3} days of {4} periods.",
              {std::to_string(c.Day + 1), std::to_string(c.Period + 1), std::to_string(week.Days),
               std::to_string(week.PeriodCount())});
  }
  // One locked lesson blocks its whole group, since the group moves as one. Together returns
  // placed lessons only, so Find cannot give null here.
  for (const LessonRef& l : Together(t, school, c.Lesson))
    if (Find(t, l)->Locked) return tr("{1} is locked: unlock it first.", {LessonName(*Find(t, l))});
  if (c.What == Change::Kind::Swap)
    for (const LessonRef& l : Together(t, school, c.With))
      if (Find(t, l)->Locked)
        return tr("{1} is locked: unlock it first.", {LessonName(*Find(t, l))});
  return {};
}

}  // namespace

// The pointer leads into t.Lessons and holds only while that list is unchanged; null means the
// lesson is not placed.
const Placed* Find(const Timetable& t, const LessonRef& lesson) {
  for (const Placed& p : t.Lessons)
    if (p.ActivityID == lesson.Activity && p.Lesson == lesson.Lesson) return &p;
  return nullptr;
}

// The lesson itself comes first, then the lessons with the same number of the other activities in
// its group. If activities 4 and 5 share a group, lesson 1 of activity 4 gives 4/1 and 5/1, the
// latter only if it is placed.
std::vector<LessonRef> Together(const Timetable& t, const School& school, const LessonRef& lesson) {
  if (!Find(t, lesson)) return {};
  std::vector<LessonRef> unit{lesson};
  auto own = std::find_if(school.Activities.begin(), school.Activities.end(),
                          [&](const Lessons& a) { return a.ActivityID == lesson.Activity; });
  // Group 0 means that the activity is taught on its own; without this test all such activities
  // would count as one group.
  if (own == school.Activities.end() || own->Group == 0) return unit;
  for (const Lessons& a : school.Activities)
    if (a.Group == own->Group && a.ActivityID != lesson.Activity &&
        Find(t, {a.ActivityID, lesson.Lesson}))
      unit.push_back({a.ActivityID, lesson.Lesson});
  return unit;
}

Proposal Propose(const Timetable& t, const School& school, const Week& week, const Change& c) {
  Proposal out;
  out.Refusal = Refusal(t, school, week, c);
  if (!out.Refusal.empty()) return out;
  // Refers into t, which stays unchanged, so the old place can still be read after the moves are
  // listed.
  const Placed& from = *Find(t, c.Lesson);
  auto unit = Together(t, school, c.Lesson);
  std::string name = NamesOf(t, unit);
  if (c.What == Change::Kind::Move) {
    if (from.Day == c.Day && from.Period == c.Period) {
      out.Refusal = tr("{1} is on {2} already.", {name, PeriodName(week, c.Day, c.Period)});
      return out;
    }
    MoveTo(out.Moves, unit, c.Day, c.Period);
    const std::string at = PeriodName(week, from.Day, from.Period);
    const std::string to = PeriodName(week, c.Day, c.Period);
    out.Note = tr("Moved {1} from {2} to {3}", {name, at, to});
    out.Doing = tr("Moving {1} from {2} to {3}", {name, at, to});
  } else {
    const Placed& to = *Find(t, c.With);
    auto other = Together(t, school, c.With);
    // Both sides take their target from the old places, so neither move affects the other.
    MoveTo(out.Moves, unit, to.Day, to.Period);
    MoveTo(out.Moves, other, from.Day, from.Period);
    const std::string at = PeriodName(week, from.Day, from.Period);
    const std::string others = NamesOf(t, other);
    const std::string there = PeriodName(week, to.Day, to.Period);
    out.Note = tr("Swapped {1} on {2} with {3} on {4}", {name, at, others, there});
    out.Doing = tr("Swapping {1} on {2} with {3} on {4}", {name, at, others, there});
  }
  Timetable after = t;
  // Both copies get the given week, so the two reviews differ only by the moves.
  after.Week = week;
  for (const Placement& m : out.Moves)
    for (Placed& p : after.Lessons)
      if (p.ActivityID == m.Lesson.Activity && p.Lesson == m.Lesson.Lesson) {
        p.Day = m.Day;
        p.Period = m.Period;
      }
  Timetable now = t;
  now.Week = week;
  Compare(Review(now, school, week), Review(after, school, week), out);
  return out;
}

}  // namespace timetable
