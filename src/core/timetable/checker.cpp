#include "core/timetable/checker.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace timetable {
namespace {

// A lesson as the week sees it: the activity (or the shared group) and which of its lessons.
using LessonKey = std::pair<std::uint64_t, int>;

std::uint64_t UnitOf(const Lessons& a) {
  // Groups and activities share no numbers: a group is marked by the top bit.
  return a.Group ? (a.Group | (std::uint64_t{1} << 63)) : a.ActivityID;
}

// Who holds a teacher's or a class's period.
struct Taker {
  LessonKey Key;
  const Placed* Lesson;
};

// Per day, the periods taken by someone.
using Days = std::map<int, std::set<int>>;

// The free periods between someone's first and last lesson of each day. As FET counts them, a
// period they cannot teach is no gap.
int GapsOf(const Days& days, const Slots* away = nullptr) {
  int gaps = 0;
  for (const auto& [day, periods] : days)
    for (int p = *periods.begin(); p < *periods.rbegin(); ++p)
      if (!periods.contains(p) && !(away && away->contains({day, p}))) ++gaps;
  return gaps;
}

class Checker {
 public:
  Checker(const Timetable& t, const School& school, const Week& week)
      : t_(t), school_(school), week_(week) {
    for (const Lessons& a : school.Activities) activities_[a.ActivityID] = &a;
  }

  std::vector<timetable::Fault> Run() {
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
    return fmt::format("{} (activity {}) lesson {}", LessonName(p), p.ActivityID, p.Lesson + 1);
  }

  std::string At(int day, int period) const { return PeriodName(week_, day, period); }

  void Place(const Placed& p) {
    auto found = activities_.find(p.ActivityID);
    if (found == activities_.end()) return Fault(fmt::format("{} was not asked for.", NameOf(p)));
    const Lessons& a = *found->second;
    std::vector<int> split = a.Split();
    if (p.Lesson < 0 || p.Lesson >= static_cast<int>(split.size()))
      return Fault(fmt::format("{} is not one of its lessons.", NameOf(p)));
    if (!placed_[a.ActivityID].insert(p.Lesson).second)
      Fault(fmt::format("{} is placed twice.", NameOf(p)));
    if (p.Length != split[p.Lesson])
      Fault(
          fmt::format("{} lasts {} periods instead of {}.", NameOf(p), p.Length, split[p.Lesson]));
    if (p.Day < 0 || p.Day >= week_.Days || p.Period < 0 ||
        p.Period + p.Length > week_.PeriodCount())
      return Fault(
          fmt::format("{} is outside the week or runs past the end of the day.", NameOf(p)));
    if (p.TeacherID != a.TeacherID || p.ClassID != a.ClassID)
      Fault(fmt::format("{} has another teacher or class than its activity.", NameOf(p)));
    LessonKey key{UnitOf(a), p.Lesson};
    times_[key].insert({p.Day, p.Period});
    where_[{p.ActivityID, p.Lesson}] = {p.Day, p.Period};
    const Slots* unavailable = nullptr;
    if (auto u = school_.Unavailable.find(a.TeacherID); u != school_.Unavailable.end())
      unavailable = &u->second;
    for (int k = 0; k < p.Length; ++k) {
      int period = p.Period + k;
      Occupy(teacher_at_, a.TeacherID, p, period, key, "teacher", p.Teacher);
      Occupy(class_at_, a.ClassID, p, period, key, "class", p.Class);
      teacher_days_[a.TeacherID][p.Day].insert(period);
      class_days_[a.ClassID][p.Day].insert(period);
      if (unavailable && unavailable->contains({p.Day, period}))
        Fault(fmt::format("{} is in a period its teacher cannot teach ({}).", NameOf(p),
                          At(p.Day, period)));
    }
    lesson_days_[a.ActivityID].push_back(p.Day);
  }

  void Occupy(std::map<std::tuple<std::uint64_t, int, int>, Taker>& at, std::uint64_t who,
              const Placed& p, int period, LessonKey key, const char* kind,
              const std::string& name) {
    auto [it, fresh] = at.try_emplace({who, p.Day, period}, Taker{key, &p});
    if (!fresh && it->second.Key != key)
      Fault(fmt::format("The {} {} has two lessons on {}: {} and {}.", kind, name,
                        At(p.Day, period), LessonName(*it->second.Lesson), LessonName(p)));
  }

  void Completeness() {
    for (const Lessons& a : school_.Activities) {
      std::size_t lessons = a.Split().size();
      std::size_t placed = placed_[a.ActivityID].size();
      if (placed != lessons)
        Fault(fmt::format("Activity {} has {} of its {} lessons placed.", a.ActivityID, placed,
                          lessons));
    }
  }

  void Together() {
    for (const auto& [key, times] : times_)
      if (times.size() > 1 && (key.first >> 63))
        Fault(fmt::format("Lesson {} of shared group {} is not taught at one time.", key.second + 1,
                          key.first & ~(std::uint64_t{1} << 63)));
  }

  // Lessons asked to stay where they are.
  void Fixed() {
    for (const auto& [lesson, slot] : school_.Fixed) {
      auto at = where_.find(lesson);
      if (at != where_.end() && at->second != std::pair{slot.Day, slot.Period})
        Fault(fmt::format("Lesson {} of activity {} is not where it was locked ({}).",
                          lesson.second + 1, lesson.first, At(slot.Day, slot.Period)));
    }
  }

  void Limits() {
    const Rules& r = week_.Rules;
    for (const auto& [teacher, days] : teacher_days_) {
      auto most = school_.MaxDays.find(teacher);
      if (most != school_.MaxDays.end() && most->second > 0 &&
          static_cast<int>(days.size()) > most->second)
        Fault(fmt::format("The teacher {} teaches on {} days, more than {}.",
                          school_.Teachers.at(teacher), days.size(), most->second));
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
        for (std::size_t i = 1; i < sorted.size(); ++i)
          if (sorted[i] - sorted[i - 1] < r.DifferentDays.Min)
            Fault(fmt::format("{} has lessons fewer than {} days apart.", ActivityName(activity),
                              r.DifferentDays.Min),
                  r.DifferentDays.Must());
      }
  }

  void Bounds(const Days& days, const Rule& gaps, const Rule& hours, const char* kind,
              const std::string& name, const Slots* away = nullptr) {
    if (gaps.On() && GapsOf(days, away) > gaps.Max)
      Fault(fmt::format("The {} {} has {} gaps a week, more than {}.", kind, name,
                        GapsOf(days, away), gaps.Max),
            gaps.Must());
    if (!hours.On()) return;
    for (const auto& [day, periods] : days) {
      int n = static_cast<int>(periods.size());
      if (n > hours.Max || n < hours.Min)
        Fault(fmt::format("The {} {} has {} hours on {}, outside {} to {}.", kind, name, n,
                          DayName(day), hours.Min, hours.Max),
              hours.Must());
    }
  }

  std::string DayName(int day) const {
    auto names = week_.DayNames();
    return day < static_cast<int>(names.size()) ? names[day] : fmt::format("day {}", day + 1);
  }

  // "Activity 7 (Maths 1A, Rossi)", from its placed lessons.
  std::string ActivityName(std::uint64_t activity) const {
    for (const Placed& p : t_.Lessons)
      if (p.ActivityID == activity) return fmt::format("Activity {} ({})", activity, LessonName(p));
    return fmt::format("Activity {}", activity);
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
  if (auto u = school.Unavailable.find(teacher); u != school.Unavailable.end())
    for (const Slot& s : u->second)
      if (s.Day < week.Days && s.Period < week.PeriodCount()) --free[s.Day];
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
  auto days = week.DayNames();
  std::string name =
      day >= 0 && day < static_cast<int>(days.size()) ? days[day] : fmt::format("day {}", day + 1);
  return fmt::format("{} period {}", name, period + 1);
}

std::vector<std::string> Overfull(const School& school, const Week& week) {
  std::vector<std::string> causes;
  const int periods = week.Days * week.PeriodCount();
  for (const auto& [cls, hours] : Needs(school, false))
    if (hours > periods)
      causes.push_back(
          fmt::format("Class {} has {} hours of lessons a week, but the week has only {} periods.",
                      school.Classes.at(cls), hours, periods));
  for (const auto& [teacher, hours] : Needs(school, true)) {
    int available = Available(school, week, teacher);
    if (hours > available)
      causes.push_back(
          fmt::format("Teacher {} has {} hours of lessons a week, but can teach only {} periods.",
                      school.Teachers.at(teacher), hours, available));
  }
  for (const Lessons& a : school.Activities) {
    std::vector<int> split = a.Split();
    int longest = split.empty() ? 0 : *std::max_element(split.begin(), split.end());
    if (longest > week.PeriodCount())
      causes.push_back(fmt::format(
          "A lesson of {} periods of {} in class {} is longer than a day of {} periods.", longest,
          school.Subjects.at(a.SubjectID), school.Classes.at(a.ClassID), week.PeriodCount()));
  }
  return causes;
}

}  // namespace timetable
