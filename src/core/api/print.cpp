#include "core/api/print.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/api/page.h"
#include "core/renderer/renderer.h"

namespace api {
namespace {

struct ClassSheet {
  orm::Class Class;                       // with Coordinator and Minuter
  std::vector<orm::Activity> Activities;  // with Subject and Teacher, by subject
  std::int64_t Hours = 0;
};
BOOST_DESCRIBE_STRUCT(ClassSheet, (), (Class, Activities, Hours))

struct ClassSheetsPage {
  PrintHeader Header;
  std::vector<ClassSheet> Sheets;
};
BOOST_DESCRIBE_STRUCT(ClassSheetsPage, (), (Header, Sheets))

struct TeacherSheet {
  orm::Teacher Teacher;                   // with Classes and Subjects
  std::vector<orm::Activity> Activities;  // with Class and Subject, by class and subject
  std::int64_t Assigned = 0;              // the hours of the activities
  std::int64_t Missing = 0;               // hours short of the contract
  std::int64_t Extra = 0;                 // hours beyond the contract
};
BOOST_DESCRIBE_STRUCT(TeacherSheet, (), (Teacher, Activities, Assigned, Missing, Extra))

struct TeacherSheetsPage {
  PrintHeader Header;
  std::vector<TeacherSheet> Sheets;
};
BOOST_DESCRIBE_STRUCT(TeacherSheetsPage, (), (Header, Sheets))

std::string localDate() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  return fmt::format("{:04}-{:02}-{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// Stable, by the lower-cased texts that key(activity) gives, compared in order.
template <typename Key>
void sortActivities(std::vector<orm::Activity>& activities, Key key) {
  using Keys = decltype(key(activities.front()));
  std::vector<std::pair<Keys, orm::Activity>> keyed;
  keyed.reserve(activities.size());
  for (orm::Activity& a : activities) keyed.emplace_back(key(a), std::move(a));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  activities.clear();
  for (auto& [k, a] : keyed) activities.push_back(std::move(a));
}

// The sheets of the classes, in the order given, filled from the activities.
std::vector<ClassSheet> classSheets(std::vector<orm::Class> classes,
                                    std::vector<orm::Activity> activities) {
  std::vector<ClassSheet> sheets(classes.size());
  std::map<std::uint64_t, ClassSheet*> by_id;
  for (std::size_t i = 0; i < classes.size(); ++i) {
    sheets[i].Class = std::move(classes[i]);
    by_id[sheets[i].Class.ID] = &sheets[i];
  }
  for (orm::Activity& a : activities) {
    auto it = by_id.find(a.ClassID);
    if (it == by_id.end()) continue;
    it->second->Hours += a.Hours;
    it->second->Activities.push_back(std::move(a));
  }
  for (ClassSheet& sheet : sheets) {
    sortActivities(sheet.Activities, [](const orm::Activity& a) {
      return std::pair(orm::LowerCase(a.Subject.Name), orm::LowerCase(a.Teacher.Surname));
    });
  }
  return sheets;
}

std::vector<TeacherSheet> teacherSheets(std::vector<orm::Teacher> teachers,
                                        std::vector<orm::Activity> activities) {
  std::vector<TeacherSheet> sheets(teachers.size());
  std::map<std::uint64_t, TeacherSheet*> by_id;
  for (std::size_t i = 0; i < teachers.size(); ++i) {
    sheets[i].Teacher = std::move(teachers[i]);
    by_id[sheets[i].Teacher.ID] = &sheets[i];
  }
  for (orm::Activity& a : activities) {
    auto it = by_id.find(a.TeacherID);
    if (it == by_id.end()) continue;
    it->second->Assigned += a.Hours;
    it->second->Activities.push_back(std::move(a));
  }
  for (TeacherSheet& sheet : sheets) {
    sortActivities(sheet.Activities, [](const orm::Activity& a) {
      return std::pair(orm::LowerCase(a.Class.Name), orm::LowerCase(a.Subject.Name));
    });
    const std::int64_t contract = sheet.Teacher.Hours;
    sheet.Missing = std::max<std::int64_t>(0, contract - sheet.Assigned);
    sheet.Extra = std::max<std::int64_t>(0, sheet.Assigned - contract);
  }
  return sheets;
}

orm::DB classesWithRoles() {
  return orm::currDB.Preload("Coordinator").Preload("Minuter");
}
orm::DB activitiesOfClasses() {
  return orm::currDB.Preload("Subject").Preload("Teacher");
}
orm::DB teachersWithLinks() {
  return orm::currDB.Preload("Classes").Preload("Subjects");
}
orm::DB activitiesOfTeachers() {
  return orm::currDB.Preload("Class").Preload("Subject");
}

}  // namespace

PrintHeader printHeader() {
  PrintHeader header{.School = {}, .Date = localDate()};
  orm::School school;
  try {
    orm::currDB.First(school);
    header.School = school.Name;
  } catch (const orm::RecordNotFound&) {
    // A school without its record yet prints the date alone.
  }
  return header;
}

lib::http::Handler classSheetsHandler() {
  return [](lib::http::Request&, lib::http::Response& w) {
    std::vector<orm::Class> classes;
    classesWithRoles().Find(classes);
    sortByName(classes, &orm::Class::Name);
    std::vector<orm::Activity> activities;
    activitiesOfClasses().Find(activities);
    ClassSheetsPage page{printHeader(), classSheets(std::move(classes), std::move(activities))};
    renderer::Render(w, "base", "print_class", page);
  };
}

lib::http::Handler classSheetHandler() {
  return [](lib::http::Request& r, lib::http::Response& w) {
    orm::Class cls;
    classesWithRoles().First(cls, orm::Id(r.Var("id")));
    std::vector<orm::Activity> activities;
    activitiesOfClasses().Where("class_id = ?", cls.ID).Find(activities);
    ClassSheetsPage page{printHeader(), classSheets({std::move(cls)}, std::move(activities))};
    renderer::Render(w, "base", "print_class", page);
  };
}

lib::http::Handler teacherSheetsHandler() {
  return [](lib::http::Request&, lib::http::Response& w) {
    std::vector<orm::Teacher> teachers;
    teachersWithLinks().Find(teachers);
    sortByName(teachers, &orm::Teacher::Surname);
    std::vector<orm::Activity> activities;
    activitiesOfTeachers().Find(activities);
    TeacherSheetsPage page{printHeader(),
                           teacherSheets(std::move(teachers), std::move(activities))};
    renderer::Render(w, "base", "print_teacher", page);
  };
}

lib::http::Handler teacherSheetHandler() {
  return [](lib::http::Request& r, lib::http::Response& w) {
    orm::Teacher teacher;
    teachersWithLinks().First(teacher, orm::Id(r.Var("id")));
    std::vector<orm::Activity> activities;
    activitiesOfTeachers().Where("teacher_id = ?", teacher.ID).Find(activities);
    TeacherSheetsPage page{printHeader(),
                           teacherSheets({std::move(teacher)}, std::move(activities))};
    renderer::Render(w, "base", "print_teacher", page);
  };
}

}  // namespace api
