/*
 * Checks a finished timetable against the school and the week, and counts beforehand whether a
 * school can fit at all. Review runs a Checker once: it enters each placed lesson into tables of
 * who is taken when, reporting what is wrong with that lesson, and then reads the tables for
 * missing lessons, split groups, moved locks and broken limits. Check keeps only the faults that
 * must not be. Overfull needs no timetable: it compares hours needed with periods free.
 */
#include "core/timetable/checker.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "core/timetable/words.h"

namespace timetable {
namespace {

// A lesson as the week sees it: the activity (or the shared group) and which of its lessons.
using LessonKey = std::pair<std::uint64_t, int>;

// Activities 2 and 3 of group 9 get the same unit, so lesson 0 of both has one LessonKey. That is
// how partners are told from clashes. IDs must stay below the top bit.
std::uint64_t UnitOf(const Lessons& a) {
  // Groups and activities share no numbers: a group is marked by the top bit.
  return a.Group ? (a.Group | (std::uint64_t{1} << 63)) : a.ActivityID;
}

// Who holds a teacher's or a class's period.
struct Taker {
  // Decides whether a second lesson in the same period is a partner or a clash; the pointer beside
  // it only serves to name the first lesson in the fault.
  LessonKey Key;
  const Placed* Lesson;
};

// Per day, the periods taken by someone.
using Days = std::map<int, std::set<int>>;

// The free periods between someone's first and last lesson of each day. As FET counts them, a
// period they cannot teach is no gap.
int GapsOf(const Days& days, const Slots* away = nullptr) {
  // Lessons in periods 0 and 3 leave 2 gaps, or 1 if period 1 is in `away`. Every day in the map
  // must hold at least one period, since begin() and rbegin() are read unchecked; Place adds a day
  // only along with a period.
  int gaps = 0;
  for (const auto& [day, periods] : days)
    for (int p = *periods.begin(); p < *periods.rbegin(); ++p)
      if (!periods.contains(p) && !(away && away->contains({day, p}))) ++gaps;
  return gaps;
}

// Made for one run: the tables only grow and Run moves the faults out. It keeps references and
// pointers into its three arguments, which must outlive it.
class Checker {
 public:
  Checker(const Timetable& t, const School& school, const Week& week)
      : t_(t), school_(school), week_(week) {
    for (const Lessons& a : school.Activities) activities_[a.ActivityID] = &a;
  }

  std::vector<timetable::Fault> Run() {
    // All lessons go in before any of the other steps, which read the tables Place fills.
    for (const Placed& p : t_.Lessons) Place(p);
    Completeness();
    Together();
    Fixed();
    Limits();
    return std::move(faults_);
  }

 private:
  void Fault(std::string text, bool must = true) { faults_.push_back({std::move(text), must}); }

  std::string NameOf(const Placed& p) const {
    return tr("{1} (activity {2}) lesson {3}",
              {LessonName(p), std::to_string(p.ActivityID), std::to_string(p.Lesson + 1)});
  }

  std::string At(int day, int period) const { return PeriodName(week_, day, period); }

  // A fault that leaves the lesson without a usable place returns at once, so it does not reach
  // the tables of times. Other faults are noted and the lesson goes on, so one pass can report
  // several.
  void Place(const Placed& p) {
    auto found = activities_.find(p.ActivityID);
    if (found == activities_.end()) return Fault(tr("{1} was not asked for.", {NameOf(p)}));
    const Lessons& a = *found->second;
    std::vector<int> split = a.Split();
    if (p.Lesson < 0 || p.Lesson >= static_cast<int>(split.size()))
      return Fault(tr("{1} is not one of its lessons.", {NameOf(p)}));
    // Counted before the week is looked at, so a lesson outside the week is not reported as
    // missing too. The set counts a lesson placed twice once.
    if (!placed_[a.ActivityID].insert(p.Lesson).second)
      Fault(tr("{1} is placed twice.", {NameOf(p)}));
    if (p.Length != split[p.Lesson])
      Fault(tr("{1} lasts {2} periods instead of {3}.",
               {NameOf(p), std::to_string(p.Length), std::to_string(split[p.Lesson])}));
    if (p.Day < 0 || p.Day >= week_.Days || p.Period < 0 ||
        p.Period + p.Length > week_.PeriodCount())
      return Fault(tr("{1} is outside the week or runs past the end of the day.", {NameOf(p)}));
    if (p.TeacherID != a.TeacherID || p.ClassID != a.ClassID)
      Fault(tr("{1} has another teacher or class than its activity.", {NameOf(p)}));
    // From here the activity's own teacher and class are used, not those stored with the placed
    // lesson, so clashes are found for the people asked for now.
    LessonKey key{UnitOf(a), p.Lesson};
    times_[key].insert({p.Day, p.Period});
    where_[{p.ActivityID, p.Lesson}] = {p.Day, p.Period};
    const Slots* unavailable = nullptr;
    if (auto u = school_.Unavailable.find(a.TeacherID); u != school_.Unavailable.end())
      unavailable = &u->second;
    // A block of 2 at period 2 takes periods 2 and 3, and each is tested on its own, so one
    // overlapping block can give two faults.
    for (int k = 0; k < p.Length; ++k) {
      int period = p.Period + k;
      Occupy(teacher_at_, a.TeacherID, p, period, key, "teacher", p.Teacher);
      Occupy(class_at_, a.ClassID, p, period, key, "class", p.Class);
      teacher_days_[a.TeacherID][p.Day].insert(period);
      class_days_[a.ClassID][p.Day].insert(period);
      if (unavailable && unavailable->contains({p.Day, period}))
        Fault(tr("{1} is in a period its teacher cannot teach ({2}).",
                 {NameOf(p), At(p.Day, period)}));
    }
    // Once per lesson and not per period, or a block of 2 would look like two lessons on one day.
    lesson_days_[a.ActivityID].push_back(p.Day);
  }

  void Occupy(std::map<std::tuple<std::uint64_t, int, int>, Taker>& at, std::uint64_t who,
              const Placed& p, int period, LessonKey key, const char* kind,
              const std::string& name) {
    // try_emplace keeps the first taker, and later lessons are compared with that one. An equal
    // key is the same lesson of a shared group, so a teacher may have two classes together in one
    // period.
    auto [it, fresh] = at.try_emplace({who, p.Day, period}, Taker{key, &p});
    if (!fresh && it->second.Key != key)
      Fault(tr(kind == std::string_view("class")
                   ? textId("The class {1} has two lessons on {2}: {3} and {4}.")
                   : textId("The teacher {1} has two lessons on {2}: {3} and {4}."),
               {name, At(p.Day, period), LessonName(*it->second.Lesson), LessonName(p)}));
  }

  void Completeness() {
    for (const Lessons& a : school_.Activities) {
      std::size_t lessons = a.Split().size();
      std::size_t placed = placed_[a.ActivityID].size();
      if (placed != lessons)
        Fault(tr("Activity {1} has {2} of its {3} lessons placed.",
                 {std::to_string(a.ActivityID), std::to_string(placed), std::to_string(lessons)}));
    }
  }

  void Together() {
    // Partners at one time fall together in the set, so a second entry means they differ. The top
    // bit limits this to groups; an ungrouped lesson placed twice was reported by Place.
    for (const auto& [key, times] : times_)
      if (times.size() > 1 && (key.first >> 63))
        Fault(tr("Lesson {1} of shared group {2} is not taught at one time.",
                 {std::to_string(key.second + 1),
                  std::to_string(key.first & ~(std::uint64_t{1} << 63))}));
  }

  // Lessons asked to stay where they are.
  void Fixed() {
    for (const auto& [lesson, slot] : school_.Fixed) {
      // A lesson without a valid place has no entry here and is left to the faults of Place and
      // Completeness.
      auto at = where_.find(lesson);
      if (at != where_.end() && at->second != std::pair{slot.Day, slot.Period})
        Fault(tr("Lesson {1} of activity {2} is not where it was locked ({3}).",
                 {std::to_string(lesson.second + 1), std::to_string(lesson.first),
                  At(slot.Day, slot.Period)}));
    }
  }

  void Limits() {
    const Rules& r = week_.Rules;
    for (const auto& [teacher, days] : teacher_days_) {
      // A most of 0, like no entry, sets no limit.
      auto most = school_.MaxDays.find(teacher);
      if (most != school_.MaxDays.end() && most->second > 0 &&
          static_cast<int>(days.size()) > most->second)
        Fault(tr("The teacher {1} teaches on {2} days, more than {3}.",
                 {school_.Teachers.at(teacher), std::to_string(days.size()),
                  std::to_string(most->second)}));
      auto away = school_.Unavailable.find(teacher);
      Bounds(days, r.TeachersGaps, r.TeachersHoursDay, "teacher", school_.Teachers.at(teacher),
             away == school_.Unavailable.end() ? nullptr : &away->second);
    }
    for (const auto& [cls, days] : class_days_)
      Bounds(days, r.StudentsGaps, r.StudentsHoursDay, "class", school_.Classes.at(cls));
    if (r.DifferentDays.On())
      for (const auto& [activity, days] : lesson_days_) {
        std::vector<int> sorted = days;
        std::sort(sorted.begin(), sorted.end());
        // Once sorted, neighbours are enough. With Min 2, days 0, 1 and 3 give one fault, for 0
        // and 1; three lessons on one day give two.
        for (std::size_t i = 1; i < sorted.size(); ++i)
          if (sorted[i] - sorted[i - 1] < r.DifferentDays.Min)
            Fault(tr("{1} has lessons fewer than {2} days apart.",
                     {ActivityName(activity), std::to_string(r.DifferentDays.Min)}),
                  r.DifferentDays.Must());
      }
  }

  void Bounds(const Days& days, const Rule& gaps, const Rule& hours, const char* kind,
              const std::string& name, const Slots* away = nullptr) {
    if (gaps.On() && GapsOf(days, away) > gaps.Max)
      Fault(tr(kind == std::string_view("class")
                   ? textId("The class {1} has {2} gaps a week, more than {3}.")
                   : textId("The teacher {1} has {2} gaps a week, more than {3}."),
               {name, std::to_string(GapsOf(days, away)), std::to_string(gaps.Max)}),
            gaps.Must());
    if (!hours.On()) return;
    // Only days with a lesson are in the map, so Min does not apply to a free day. The set counts
    // a period once even when two lessons share it.
    for (const auto& [day, periods] : days) {
      int n = static_cast<int>(periods.size());
      if (n > hours.Max || n < hours.Min)
        Fault(tr(kind == std::string_view("class")
                     ? textId("The class {1} has {2} hours on {3}, outside {4} to {5}.")
                     : textId("The teacher {1} has {2} hours on {3}, outside {4} to {5}."),
                 {name, std::to_string(n), DayName(day), std::to_string(hours.Min),
                  std::to_string(hours.Max)}),
              hours.Must());
    }
  }

  std::string DayName(int day) const {
    return day < week_.Days ? dayName(day) : tr("day {1}", {std::to_string(day + 1)});
  }

  // "Activity 7 (Maths 1A, Rossi)", from its placed lessons.
  std::string ActivityName(std::uint64_t activity) const {
    for (const Placed& p : t_.Lessons)
      if (p.ActivityID == activity)
        return tr("Activity {1} ({2})", {std::to_string(activity), LessonName(p)});
    return tr("Activity {1}", {std::to_string(activity)});
  }

  const Timetable& t_;
  const School& school_;
  const Week& week_;
  std::map<std::uint64_t, const Lessons*> activities_;
  std::map<std::uint64_t, std::set<int>> placed_;
  std::map<LessonKey, std::set<std::pair<int, int>>> times_;
  std::map<std::tuple<std::uint64_t, int, int>, Taker> teacher_at_, class_at_;
  std::map<std::pair<std::uint64_t, int>, std::pair<int, int>> where_;
  std::map<std::uint64_t, Days> teacher_days_, class_days_;
  std::map<std::uint64_t, std::vector<int>> lesson_days_;
  std::vector<timetable::Fault> faults_;
};

// The periods a week each teacher and class needs: a lesson taught together counts once.
std::map<std::uint64_t, int> Needs(const School& school, bool teachers) {
  // A teacher with two activities of one group, 1 hour each, needs 1 period, not 2: the first
  // activity listed brings the hours for the whole group.
  std::map<std::uint64_t, std::set<std::uint64_t>> units;
  std::map<std::uint64_t, int> needs;
  for (const Lessons& a : school.Activities) {
    std::uint64_t who = teachers ? a.TeacherID : a.ClassID;
    if (units[who].insert(UnitOf(a)).second) needs[who] += a.Hours;
  }
  return needs;
}

// The periods a teacher can teach: the week less the unavailable ones, on the best days only
// when the teacher has a most number of days.
int Available(const School& school, const Week& week, std::uint64_t teacher) {
  std::vector<int> free(static_cast<std::size_t>(week.Days), week.PeriodCount());
  // Stored slots may lie outside a week that is shorter now; they are skipped, as they take
  // nothing away and their day would index past `free`.
  if (auto u = school.Unavailable.find(teacher); u != school.Unavailable.end())
    for (const Slot& s : u->second)
      if (s.Day < week.Days && s.Period < week.PeriodCount()) --free[s.Day];
  // Reverse iterators sort the fullest days first. With 3 days of 4 periods, one slot unavailable
  // and at most 2 days, the days are 4, 4, 3 and the total is 8.
  std::sort(free.rbegin(), free.rend());
  int days = week.Days;
  if (auto m = school.MaxDays.find(teacher); m != school.MaxDays.end() && m->second > 0)
    days = std::min(days, m->second);
  int total = 0;
  for (int d = 0; d < days; ++d) total += free[d];
  return total;
}

}  // namespace

std::vector<Fault> Review(const Timetable& t, const School& school, const Week& week) {
  return Checker(t, school, week).Run();
}

std::vector<std::string> Check(const Timetable& t, const School& school, const Week& week) {
  std::vector<std::string> musts;
  for (Fault& f : Review(t, school, week))
    if (f.Must) musts.push_back(std::move(f.Text));
  return musts;
}

std::string LessonName(const Placed& p) {
  return fmt::format("{} {} ({})", p.Subject, p.Class, p.Teacher);
}

std::string PeriodName(const Week& week, int day, int period) {
  // Faults may name a day beyond the week, which gets a number instead of a name. Days and periods
  // count from 0 but are shown from 1.
  std::string name =
      day >= 0 && day < week.Days ? dayName(day) : tr("day {1}", {std::to_string(day + 1)});
  return tr("{1} period {2}", {name, std::to_string(period + 1)});
}

// Each class, teacher and lesson is counted alone, so an empty result does not promise that a
// timetable exists.
std::vector<std::string> Overfull(const School& school, const Week& week) {
  std::vector<std::string> causes;
  const int periods = week.Days * week.PeriodCount();
  for (const auto& [cls, hours] : Needs(school, false))
    if (hours > periods)
      causes.push_back(
          tr("Class {1} has {2} hours of lessons a week, but the week has only {3} periods.",
             {school.Classes.at(cls), std::to_string(hours), std::to_string(periods)}));
  for (const auto& [teacher, hours] : Needs(school, true)) {
    int available = Available(school, week, teacher);
    if (hours > available)
      causes.push_back(
          tr("Teacher {1} has {2} hours of lessons a week, but can teach only {3} periods.",
             {school.Teachers.at(teacher), std::to_string(hours), std::to_string(available)}));
  }
  for (const Lessons& a : school.Activities) {
    std::vector<int> split = a.Split();
    // An empty split has no largest element to read, so it counts as 0.
    int longest = split.empty() ? 0 : *std::max_element(split.begin(), split.end());
    if (longest > week.PeriodCount())
      causes.push_back(
          tr("A lesson of {1} periods of {2} in class {3} is longer than a day of {4} periods.",
             {std::to_string(longest), school.Subjects.at(a.SubjectID),
              school.Classes.at(a.ClassID), std::to_string(week.PeriodCount())}));
  }
  return causes;
}

}  // namespace timetable
