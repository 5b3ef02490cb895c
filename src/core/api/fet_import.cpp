#include "core/api/fet_import.h"

#include <fmt/format.h>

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
    for (const fet::PlannedActivity& p : plan.Activities) {
      orm::Activity a;
      a.ClassID = classes.at(p.Class);
      a.SubjectID = subjects.at(p.Subject);
      a.TeacherID = p.Teacher.empty() ? 0 : teachers.at(p.Teacher);
      a.Hours = p.Hours;
      a.Name = fmt::format("{} {} {}h", p.Class, p.Subject, p.Hours);
      tx.Create(a);
      ++out.Activities;
    }
  });
  return out;
}

}  // namespace api
