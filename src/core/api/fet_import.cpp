#include "core/api/fet_import.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace api {
namespace {

// The IDs of the stored records of a kind by the name they are known by.
template <typename T, typename Key>
std::map<std::string, std::uint64_t> IdsByName(const orm::DB& db, Key key) {
  std::vector<T> records;
  db.Find(records);
  std::map<std::string, std::uint64_t> ids;
  for (const T& r : records) ids.try_emplace(key(r), r.ID);
  return ids;
}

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

// Creates each name the map lacks with `make` and adds its ID; returns how many were created.
template <typename T, typename Make>
std::size_t CreateMissing(const orm::DB& tx, const std::vector<std::string>& names,
                          std::map<std::string, std::uint64_t>& ids, Make make) {
  std::size_t created = 0;
  for (const std::string& n : names) {
    if (ids.contains(n)) continue;
    T record = make(n);
    tx.Create(record);
    ids.emplace(n, record.ID);
    ++created;
  }
  return created;
}

using lib::sql::Param;

void Execute(const orm::DB& tx, std::string_view sql, std::initializer_list<Param> params = {}) {
  std::vector<Param> values(params);
  tx.WithConnection([&](lib::sql::Connection& c) { c.Execute(sql, values); });
}

std::uint64_t LastSharedGroup(const orm::DB& tx) {
  std::uint64_t last = 0;
  tx.WithConnection([&](lib::sql::Connection& c) {
    c.Query("SELECT CAST(COALESCE(MAX(shared_group), 0) AS UNSIGNED) FROM activities", {},
            [&](const lib::sql::Row& row) { last = row.Unsigned(0); });
  });
  return last;
}

// The file's week replaces the stored one.
void StoreWeek(const orm::DB& tx, const fet::Plan& plan) {
  Execute(tx, "UPDATE week_settings SET days = ? WHERE id = 1",
          {static_cast<std::int64_t>(plan.Days.size())});
  Execute(tx, "DELETE FROM week_periods");
  for (std::size_t p = 0; p < plan.Times.size(); ++p)
    Execute(tx, "INSERT INTO week_periods (period, starts, ends) VALUES (?, ?, ?)",
            {static_cast<std::int64_t>(p), plan.Times[p].Starts, plan.Times[p].Ends});
}

// The file's rules replace the stored ones; a rule the file does not have is switched off.
void StoreRules(const orm::DB& tx, const fet::Plan& plan) {
  for (std::string_view key : fet::kRuleKeys) {
    auto rule = std::find_if(plan.Rules.begin(), plan.Rules.end(),
                             [&](const fet::Rule& r) { return r.Key == key; });
    if (rule == plan.Rules.end()) {
      Execute(tx, "UPDATE timetable_rules SET weight = 0 WHERE name = ?", {std::string(key)});
    } else if (key == fet::kDifferentDays) {
      Execute(tx, "UPDATE timetable_rules SET weight = ?, min_value = ? WHERE name = ?",
              {static_cast<std::int64_t>(std::lround(rule->Weight)), std::int64_t{rule->Value},
               std::string(key)});
    } else {
      Execute(tx, "UPDATE timetable_rules SET weight = ?, max_value = ? WHERE name = ?",
              {static_cast<std::int64_t>(std::lround(rule->Weight)), std::int64_t{rule->Value},
               std::string(key)});
    }
  }
}

// Each teacher of the file gets the file's availability: its unavailable periods and most days.
void StoreAvailability(const orm::DB& tx, const fet::Plan& plan,
                       const std::map<std::string, std::uint64_t>& teachers) {
  std::map<std::string, const fet::Availability*> of;
  for (const fet::Availability& a : plan.Availabilities) of[a.Teacher] = &a;
  for (const std::string& name : plan.Teachers) {
    std::uint64_t id = teachers.at(name);
    auto found = of.find(name);
    const fet::Availability none;
    const fet::Availability& a = found == of.end() ? none : *found->second;
    Execute(tx, "DELETE FROM teacher_unavailable WHERE teacher_id = ?", {id});
    for (const fet::Slot& s : a.Unavailable)
      Execute(tx, "INSERT INTO teacher_unavailable (teacher_id, day, period) VALUES (?, ?, ?)",
              {id, std::int64_t{s.Day}, std::int64_t{s.Hour}});
    Execute(tx, "UPDATE teachers SET max_days = ? WHERE id = ?", {std::int64_t{a.MaxDays}, id});
  }
}

}  // namespace

Existing FindExisting(const orm::DB& db, const fet::Plan& plan) {
  return {Stored(plan.Teachers, TeacherIds(db)), Stored(plan.Classes, NamedIds<orm::Class>(db)),
          Stored(plan.Subjects, NamedIds<orm::Subject>(db))};
}

Imported ImportPlan(const orm::DB& db, const fet::Plan& plan) {
  Imported out;
  db.Transaction([&](const orm::DB& tx) {
    auto teachers = TeacherIds(tx);
    auto classes = NamedIds<orm::Class>(tx);
    auto subjects = NamedIds<orm::Subject>(tx);
    out.Teachers = CreateMissing<orm::Teacher>(tx, plan.Teachers, teachers, [](auto& n) {
      orm::Teacher t;
      t.Surname = n;
      return t;
    });
    out.Classes = CreateMissing<orm::Class>(tx, plan.Classes, classes, [](auto& n) {
      orm::Class c;
      c.Name = n;
      return c;
    });
    out.Subjects = CreateMissing<orm::Subject>(tx, plan.Subjects, subjects, [](auto& n) {
      orm::Subject s;
      s.Name = n;
      return s;
    });
    StoreWeek(tx, plan);
    StoreRules(tx, plan);
    StoreAvailability(tx, plan, teachers);
    const std::uint64_t shared = LastSharedGroup(tx);
    for (const fet::PlannedActivity& p : plan.Activities) {
      orm::Activity a;
      a.ClassID = classes.at(p.Class);
      a.SubjectID = subjects.at(p.Subject);
      a.TeacherID = p.Teacher.empty() ? 0 : teachers.at(p.Teacher);
      a.Hours = p.Hours;
      a.Lessons = p.Lessons;
      a.SharedGroup = p.SharedGroup == 0 ? 0 : shared + static_cast<std::uint64_t>(p.SharedGroup);
      a.Name = fmt::format("{} {} {}h", p.Class, p.Subject, p.Hours);
      tx.Create(a);
      ++out.Activities;
    }
  });
  return out;
}

}  // namespace api
