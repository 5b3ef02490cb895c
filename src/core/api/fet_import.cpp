/*
 * Brings a parsed fet::Plan into the database. ImportPlan matches the plan's teachers, classes and
 * subjects to stored records by name and creates the ones that are lacking, then saves the week
 * with its rules, the teachers' availability and finally the activities, which refer to the IDs
 * gathered before. FindExisting uses the same name lookup to tell which names are already stored.
 * Activities are not matched to stored ones: each one in the plan becomes a new row.
 */
#include "core/api/fet_import.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "core/timetable/availability.h"

namespace api {
namespace {

// The IDs of the stored records of a kind by the name they are known by.
template <typename T, typename Key>
std::map<std::string, std::uint64_t> IdsByName(const orm::DB& db, Key key) {
  std::vector<T> records;
  db.Find(records);
  std::map<std::string, std::uint64_t> ids;
  // When two records share a name, the first one read keeps it, as try_emplace leaves an existing
  // key alone.
  for (const T& r : records) ids.try_emplace(key(r), r.ID);
  return ids;
}

// A plan's teacher has one name, which ImportPlan stores whole in Surname; the lookup therefore
// compares Surname alone.
std::map<std::string, std::uint64_t> TeacherIds(const orm::DB& db) {
  return IdsByName<orm::Teacher>(db, [](const orm::Teacher& t) { return t.Surname; });
}
template <typename T>
std::map<std::string, std::uint64_t> NamedIds(const orm::DB& db) {
  return IdsByName<T>(db, [](const T& r) { return r.Name; });
}

std::set<std::string> Stored(const std::vector<std::string>& names,
                             const std::map<std::string, std::uint64_t>& ids) {
  std::set<std::string> out;
  for (const std::string& n : names)
    if (ids.contains(n)) out.insert(n);
  return out;
}

// Creates each name the map lacks with `make` and adds its ID.
template <typename T, typename Make>
void CreateMissing(const orm::DB& tx, const std::vector<std::string>& names,
                   std::map<std::string, std::uint64_t>& ids, Make make) {
  for (const std::string& n : names) {
    if (ids.contains(n)) continue;
    T record = make(n);
    tx.Create(record);
    // Adding the ID at once means a name listed twice is created once, and later steps find every
    // name in the map.
    ids.emplace(n, record.ID);
  }
}

std::uint64_t LastSharedGroup(const orm::DB& tx) {
  std::uint64_t last = 0;
  tx.WithConnection([&](lib::sql::Connection& c) {
    // COALESCE turns the NULL that MAX gives for an empty table into 0.
    c.Query("SELECT CAST(COALESCE(MAX(shared_group), 0) AS UNSIGNED) FROM activities", {},
            [&](const lib::sql::Row& row) { last = row.Unsigned(0); });
  });
  return last;
}

// The rule of the plan under `key`, if it has one.
const fet::Rule* RuleOf(const fet::Plan& plan, std::string_view key) {
  auto it = std::find_if(plan.Rules.begin(), plan.Rules.end(),
                         [&](const fet::Rule& r) { return r.Key == key; });
  return it == plan.Rules.end() ? nullptr : &*it;
}

int Weight(const fet::Rule& r) {
  // Rounds to the nearest whole number: 99.5 becomes 100 and 94.4 becomes 94.
  return static_cast<int>(std::lround(r.Weight));
}

// A rule of the week from the plan's rules under `most` (setting Max) and `fewest` (setting Min),
// with the most's weight when there are both; `rule` as given when the plan has neither.
timetable::Rule RuleFrom(const fet::Plan& plan, timetable::Rule rule, std::string_view most,
                         std::string_view fewest = {}) {
  const fet::Rule* max = most.empty() ? nullptr : RuleOf(plan, most);
  const fet::Rule* min = fewest.empty() ? nullptr : RuleOf(plan, fewest);
  // With a most at weight 95 and a fewest at weight 100, the rule gets 95.
  if (max || min) rule.Weight = Weight(max ? *max : *min);
  if (max) rule.Max = max->Value;
  if (min) rule.Min = min->Value;
  return rule;
}

// Each teacher of the file gets the file's availability: its unavailable periods and most days.
void StoreAvailability(const orm::DB& tx, const fet::Plan& plan, const timetable::Week& week,
                       const std::map<std::string, std::uint64_t>& teachers) {
  std::map<std::string, const fet::Availability*> of;
  for (const fet::Availability& a : plan.Availabilities) of[a.Teacher] = &a;
  for (const std::string& name : plan.Teachers) {
    std::uint64_t id = teachers.at(name);
    auto found = of.find(name);
    // A teacher the plan gives no availability keeps these empty values, so their max_days is set
    // to 0 whatever it was before.
    timetable::Slots slots;
    std::int64_t most = 0;
    if (found != of.end()) {
      for (const fet::Slot& s : found->second->Unavailable) slots.insert({s.Day, s.Hour});
      most = found->second->MaxDays;
    }
    timetable::SaveUnavailable(tx, id, slots, week);
    tx.WithConnection([&](lib::sql::Connection& c) {
      lib::sql::Param values[] = {most, id};
      c.Execute("UPDATE teachers SET max_days = ? WHERE id = ?", values);
    });
  }
}

}  // namespace

Existing FindExisting(const orm::DB& db, const fet::Plan& plan) {
  return {Stored(plan.Teachers, TeacherIds(db)), Stored(plan.Classes, NamedIds<orm::Class>(db)),
          Stored(plan.Subjects, NamedIds<orm::Subject>(db))};
}

// Takes the week by value and returns it with days, periods and the five rules replaced; whatever
// else it holds stays as passed in.
timetable::Week WeekOf(const fet::Plan& plan, timetable::Week week) {
  week.Days = static_cast<int>(plan.Days.size());
  week.Periods.clear();
  for (const fet::Period& p : plan.Times) week.Periods.push_back({p.Starts, p.Ends});
  // A rule the file does not have is off, its numbers the defaults within the file's week.
  timetable::Rules defaults;
  const int most = week.Days * week.PeriodCount();
  for (timetable::Rule* r : {&defaults.StudentsGaps, &defaults.TeachersGaps,
                             &defaults.StudentsHoursDay, &defaults.TeachersHoursDay}) {
    r->Weight = 0;
    // A week of 5 days with 6 periods has 30 slots, so a default maximum of 40 would drop to 30
    // and one of 8 would stay.
    r->Max = std::min(r->Max, most);
  }
  defaults.DifferentDays.Weight = 0;
  timetable::Rules& r = week.Rules;
  r.StudentsGaps = RuleFrom(plan, defaults.StudentsGaps, fet::kStudentsGapsWeek);
  r.TeachersGaps = RuleFrom(plan, defaults.TeachersGaps, fet::kTeachersGapsWeek);
  r.StudentsHoursDay =
      RuleFrom(plan, defaults.StudentsHoursDay, fet::kStudentsHoursDay, fet::kStudentsMinHoursDay);
  r.TeachersHoursDay =
      RuleFrom(plan, defaults.TeachersHoursDay, fet::kTeachersHoursDay, fet::kTeachersMinHoursDay);
  r.DifferentDays = RuleFrom(plan, defaults.DifferentDays, {}, fet::kDifferentDays);
  return week;
}

void ImportPlan(const orm::DB& db, const fet::Plan& plan) {
  // One transaction holds the whole import, so a failure midway does not leave half a plan stored.
  db.Transaction([&](const orm::DB& tx) {
    auto teachers = TeacherIds(tx);
    auto classes = NamedIds<orm::Class>(tx);
    auto subjects = NamedIds<orm::Subject>(tx);
    CreateMissing<orm::Teacher>(tx, plan.Teachers, teachers, [](auto& n) {
      orm::Teacher t;
      t.Surname = n;
      return t;
    });
    CreateMissing<orm::Class>(tx, plan.Classes, classes, [](auto& n) {
      orm::Class c;
      c.Name = n;
      return c;
    });
    CreateMissing<orm::Subject>(tx, plan.Subjects, subjects, [](auto& n) {
      orm::Subject s;
      s.Name = n;
      return s;
    });
    // Built from the stored week and saved first, because the availability is then stored against
    // this same week.
    timetable::Week week = WeekOf(plan, timetable::LoadWeek(tx));
    timetable::SaveWeek(tx, week);
    StoreAvailability(tx, plan, week, teachers);
    // Read once, before any activity is created: read again inside the loop, it would rise with
    // each new group and split activities that belong together.
    const std::uint64_t shared = LastSharedGroup(tx);
    for (const fet::PlannedActivity& p : plan.Activities) {
      orm::Activity a;
      // A name missing from the plan's own lists makes at() throw, which ends the import.
      a.ClassID = classes.at(p.Class);
      a.SubjectID = subjects.at(p.Subject);
      a.TeacherID = p.Teacher.empty() ? 0 : teachers.at(p.Teacher);
      a.Hours = p.Hours;
      a.Lessons = p.Lessons;
      // Shifts the plan's group numbers past those in use: with 7 as the highest stored, groups 1
      // and 2 become 8 and 9. Zero means no group and stays zero.
      a.SharedGroup = p.SharedGroup == 0 ? 0 : shared + static_cast<std::uint64_t>(p.SharedGroup);
      a.Name = fmt::format("{} {} {}h", p.Class, p.Subject, p.Hours);
      tx.Create(a);
    }
  });
}

}  // namespace api
