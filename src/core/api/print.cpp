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
  std::int64_t Hours = 0;                 // the hours of the activities
  std::int64_t Missing = 0;               // hours short of the contract
  std::int64_t Extra = 0;                 // hours beyond the contract
};
BOOST_DESCRIBE_STRUCT(TeacherSheet, (), (Teacher, Activities, Hours, Missing, Extra))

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

// One sheet per record, in the order given, each with the activities whose `owner` column is
// the record's ID and the sum of their hours.
template <typename Sheet, typename Record>
std::vector<Sheet> sheetsOf(std::vector<Record> records, Record Sheet::*record,
                            std::vector<orm::Activity> activities,
                            std::uint64_t orm::Activity::*owner) {
  std::vector<Sheet> sheets(records.size());
  std::map<std::uint64_t, Sheet*> by_id;
  for (std::size_t i = 0; i < records.size(); ++i) {
    sheets[i].*record = std::move(records[i]);
    by_id[(sheets[i].*record).ID] = &sheets[i];
  }
  for (orm::Activity& a : activities) {
    auto it = by_id.find(a.*owner);
    if (it == by_id.end()) continue;
    it->second->Hours += a.Hours;
    it->second->Activities.push_back(std::move(a));
  }
  return sheets;
}

std::vector<ClassSheet> classSheets(std::vector<orm::Class> classes,
                                    std::vector<orm::Activity> activities) {
  auto sheets = sheetsOf(std::move(classes), &ClassSheet::Class, std::move(activities),
                         &orm::Activity::ClassID);
  for (ClassSheet& sheet : sheets) {
    sortActivities(sheet.Activities, [](const orm::Activity& a) {
      return std::pair(orm::LowerCase(a.Subject->Name), orm::LowerCase(a.Teacher->Surname));
    });
  }
  return sheets;
}

std::vector<TeacherSheet> teacherSheets(std::vector<orm::Teacher> teachers,
                                        std::vector<orm::Activity> activities) {
  auto sheets = sheetsOf(std::move(teachers), &TeacherSheet::Teacher, std::move(activities),
                         &orm::Activity::TeacherID);
  for (TeacherSheet& sheet : sheets) {
    sortActivities(sheet.Activities, [](const orm::Activity& a) {
      return std::pair(orm::LowerCase(a.Class->Name), orm::LowerCase(a.Subject->Name));
    });
    const std::int64_t contract = sheet.Teacher.Hours;
    sheet.Missing = std::max<std::int64_t>(0, contract - sheet.Hours);
    sheet.Extra = std::max<std::int64_t>(0, sheet.Hours - contract);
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
