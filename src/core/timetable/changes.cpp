/*
 * Compares a timetable with the activities asked for now and picks the lessons that may stay put.
 * ChangesSince groups the placed lessons by activity, walks the school for new or altered
 * activities, then the placed ones for those gone, and last widens the result to whole shared
 * groups. Kept starts from that result or from the locks alone, and then tests each lesson against
 * the present split and week.
 */
#include "core/timetable/changes.h"

#include <fmt/format.h>

#include "core/timetable/checker.h"

namespace timetable {
namespace {

std::string Named(const School& s, const Lessons& a) {
  return fmt::format("{} {} ({})", s.Subjects.at(a.SubjectID), s.Classes.at(a.ClassID),
                     s.Teachers.at(a.TeacherID));
}

// The placed lessons of `t` by activity.
std::map<std::uint64_t, std::vector<const Placed*>> ByActivity(const Timetable& t) {
  std::map<std::uint64_t, std::vector<const Placed*>> by;
  // These are pointers into `t.Lessons`, good only while that vector is left unchanged.
  for (const Placed& p : t.Lessons) by[p.ActivityID].push_back(&p);
  return by;
}

// Whether the activity's lessons as placed are its lessons as asked now.
bool SameLessons(const Lessons& a, const std::vector<const Placed*>& placed) {
  std::vector<int> split = a.Split();
  if (placed.size() != split.size()) return false;
  for (const Placed* p : placed)
    if (p->Lesson < 0 || p->Lesson >= static_cast<int>(split.size()) ||
        split[p->Lesson] != p->Length)
      return false;
  return true;
}

}  // namespace

Changes ChangesSince(const Timetable& t, const School& school) {
  Changes out;
  auto placed = ByActivity(t);
  std::set<std::uint64_t> asked;
  for (const Lessons& a : school.Activities) {
    asked.insert(a.ActivityID);
    auto found = placed.find(a.ActivityID);
    if (found == placed.end()) {
      out.Added.push_back(fmt::format("{}, {} h", Named(school, a), a.Hours));
      out.Activities.insert(a.ActivityID);
      continue;
    }
    // ByActivity makes an entry only when it adds a lesson, so front() exists. Teacher and class
    // come before the split, so an activity with both altered gets one line.
    const Placed& was = *found->second.front();
    if (was.TeacherID != a.TeacherID || was.ClassID != a.ClassID)
      out.Moved.push_back(fmt::format("{} {} ({}) is now {}", was.Subject, was.Class, was.Teacher,
                                      Named(school, a)));
    else if (!SameLessons(a, found->second))
      out.Moved.push_back(fmt::format("{} has other lessons now", Named(school, a)));
    else
      continue;
    out.Activities.insert(a.ActivityID);
  }
  for (const auto& [activity, lessons] : placed)
    if (!asked.contains(activity)) {
      out.Removed.push_back(LessonName(*lessons.front()));
      out.Activities.insert(activity);
    }
  // A lesson taught together is placed as one: one changed partner changes them all.
  std::set<std::uint64_t> groups;
  // Two passes, since a changed activity may stand after its partner in the list. Group 0 means
  // not shared and never enters `groups`, so the second pass pulls in no ungrouped activity.
  for (const Lessons& a : school.Activities)
    if (a.Group && out.Activities.contains(a.ActivityID)) groups.insert(a.Group);
  for (const Lessons& a : school.Activities)
    if (groups.contains(a.Group)) out.Activities.insert(a.ActivityID);
  return out;
}

std::map<std::pair<std::uint64_t, int>, Slot> Kept(const Timetable& t, const School& school,
                                                   const Week& week, bool all) {
  std::set<std::uint64_t> changed;
  if (all) changed = ChangesSince(t, school).Activities;
  std::map<std::uint64_t, const Lessons*> asked;
  for (const Lessons& a : school.Activities) asked[a.ActivityID] = &a;
  std::map<std::pair<std::uint64_t, int>, Slot> kept;
  for (const Placed& p : t.Lessons) {
    if (!(all ? !changed.contains(p.ActivityID) : p.Locked)) continue;
    auto a = asked.find(p.ActivityID);
    if (a == asked.end()) continue;
    std::vector<int> split = a->second->Split();
    // With 4 periods a day, a lesson of 2 at period 2 ends at 4 and stays; at period 3 it would
    // reach 5 and is dropped.
    if (p.Lesson < 0 || p.Lesson >= static_cast<int>(split.size()) || split[p.Lesson] != p.Length ||
        p.Day >= week.Days || p.Period + p.Length > week.PeriodCount())
      continue;
    kept[{p.ActivityID, p.Lesson}] = {p.Day, p.Period};
  }
  return kept;
}

}  // namespace timetable
