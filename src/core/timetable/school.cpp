#include "core/timetable/school.h"

#include <fmt/format.h>

#include "orm/db.h"

namespace timetable {
namespace {

// Seven days of fourteen periods: no activity can have more lessons than that.
constexpr std::int64_t kMostHours = 7 * 14;

}  // namespace

int School::TotalHours() const {
  int total = 0;
  for (const Lessons& a : Activities) total += a.Hours;
  return total;
}

void MakeNamesUnique(std::map<std::uint64_t, std::string>& names) {
  std::map<std::string, int> uses;
  for (const auto& [id, name] : names) ++uses[name];
  for (auto& [id, name] : names) {
    if (name.empty())
      name = fmt::format("ID {}", id);
    else if (uses[name] > 1)
      name = fmt::format("{} (ID {})", name, id);
  }
}

School LoadSchool(const orm::DB& db) {
  School school;
  std::vector<orm::School> schools;
  db.Find(schools);
  school.Name = schools.empty() || schools.front().Name.empty() ? "solvia" : schools.front().Name;

  std::vector<orm::Teacher> teachers;
  std::vector<orm::Class> classes;
  std::vector<orm::Subject> subjects;
  std::vector<orm::Activity> activities;
  db.Find(teachers);
  db.Find(classes);
  db.Find(subjects);
  db.Find(activities);
  for (const orm::Teacher& t : teachers) {
    std::string name = t.Name;
    if (!t.Surname.empty()) name += (name.empty() ? "" : " ") + t.Surname;
    school.Teachers[t.ID] = name;
  }
  for (const orm::Class& c : classes) school.Classes[c.ID] = c.Name;
  for (const orm::Subject& s : subjects) school.Subjects[s.ID] = s.Name;
  MakeNamesUnique(school.Teachers);
  MakeNamesUnique(school.Classes);
  MakeNamesUnique(school.Subjects);

  for (const orm::Activity& a : activities) {
    const char* reason = nullptr;
    if (a.TeacherID == 0)
      reason = "no teacher is assigned";
    else if (!school.Teachers.contains(a.TeacherID))
      reason = "its teacher is gone";
    else if (!school.Classes.contains(a.ClassID))
      reason = "its class is gone";
    else if (!school.Subjects.contains(a.SubjectID))
      reason = "its subject is gone";
    else if (a.Hours <= 0)
      reason = "it has no weekly hours";
    else if (a.Hours > kMostHours)
      reason = "it has more weekly hours than a week can have periods";
    if (reason) {
      school.Left.push_back(
          {a.ID, a.Name.empty() ? fmt::format("Activity {}", a.ID) : a.Name, reason});
      continue;
    }
    school.Activities.push_back(
        {a.ID, a.TeacherID, a.ClassID, a.SubjectID, static_cast<int>(a.Hours)});
  }
  return school;
}

}  // namespace timetable
