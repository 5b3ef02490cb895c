// A teacher's hours, its clean-up on deletion and the questions the pages ask about it.
#include <algorithm>
#include <set>

#include "orm/db.h"
#include "orm/records.h"

namespace orm {

// Saves of two activities of one teacher recompute its hours at once: the teacher's row is
// locked before the activities are read, so that the later recomputation sees the earlier one's
// activities and the stored sum is always that of the live activities.
void Teacher::CalcHours(const DB& db) {
  db.Transaction([&](const DB& tx) {
    tx.WithConnection([&](lib::sql::Connection& c) {
      const lib::sql::Param id[] = {ID};
      c.Query("SELECT `id` FROM `teachers` WHERE `id` = ? FOR UPDATE", id,
              [](const lib::sql::Row&) {});
    });
    std::vector<Activity> activities;
    tx.Related(*this, activities);
    // A shared lesson is taught once, however many of the teacher's activities it joins.
    std::int64_t sum = 0;
    std::set<std::uint64_t> groups;
    for (const Activity& a : activities)
      if (a.SharedGroup == 0 || groups.insert(a.SharedGroup).second) sum += a.Hours;
    tx.Update(*this, &Teacher::CurrHours, sum);
  });
}

void Teacher::AfterDelete(const DB& hook) {
  std::vector<Issue> issues;
  hook.Where("type = ?", kIssueRemovedWithTeacher).Related(*this, issues, "Issues");
  for (Issue& issue : issues) hook.Delete(issue);
}

std::vector<Subject> Teacher::GetSubjectsByClassID(std::uint64_t classID) const {
  std::vector<Activity> activities;
  currDB.Preload("Subject").Related(*this, activities);
  std::vector<Subject> subjects;
  for (Activity& a : activities)
    if (a.ClassID == classID) subjects.push_back(*a.Subject);
  return subjects;
}

namespace {

template <typename Keep>
std::vector<Class> LinkedClasses(const Teacher& t, Keep keep) {
  std::vector<Class> classes;
  currDB.Related(t, classes, "Classes");
  std::erase_if(classes, [&](const Class& c) { return !keep(c); });
  return classes;
}

}  // namespace

std::vector<Class> Teacher::IsCoordinator() const {
  return LinkedClasses(*this, [&](const Class& c) { return c.CoordinatorID == ID; });
}

std::vector<Class> Teacher::IsMinuter() const {
  return LinkedClasses(*this, [&](const Class& c) { return c.MinuterID == ID; });
}

bool Teacher::IsCoordinatorInClass(std::string_view className) const {
  std::vector<Class> classes;
  currDB.Where("name = ?", className).Related(*this, classes, "Classes");
  return std::any_of(classes.begin(), classes.end(),
                     [&](const Class& c) { return c.CoordinatorID == ID; });
}

bool Teacher::HasClass(std::string_view className) const {
  std::vector<Class> classes;
  currDB.Related(*this, classes, "Classes");
  return std::any_of(classes.begin(), classes.end(),
                     [&](const Class& c) { return c.Name == className; });
}

bool Teacher::HasSubject(std::string_view subjectName) const {
  std::vector<Subject> subjects;
  currDB.Related(*this, subjects, "Subjects");
  return std::any_of(subjects.begin(), subjects.end(),
                     [&](const Subject& s) { return s.Name == subjectName; });
}

bool Teacher::HasSubjectInClass(std::string_view subjectName, std::string_view className) const {
  std::vector<Class> classes;
  currDB.Where("name = ?", className).Find(classes);
  if (classes.empty()) throw RecordNotFound();
  std::vector<Subject> subjects = GetSubjectsByClassID(classes.front().ID);
  return std::any_of(subjects.begin(), subjects.end(),
                     [&](const Subject& s) { return s.Name == subjectName; });
}

}  // namespace orm
