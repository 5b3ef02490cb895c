#include "core/api/export.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api/cover.h"
#include "core/api/page.h"
#include "datasource/edt/csv_writer.h"

namespace api {
namespace {

void sendCsv(lib::http::Response& w, std::string_view file_name, edt::CsvWriter& csv) {
  w.SetHeader("Content-Type", "text/csv; charset=utf-8");
  w.SetHeader("Content-Disposition",
              std::string("attachment; filename=\"") + std::string(file_name) + "\"");
  w.SetHeader("X-Content-Type-Options", "nosniff");
  w.Write(csv.Take());
}

// The names of the records, separated by ", " as on the list pages, sorted like the lists so
// that a cell does not change with the order in which the database returns the links.
template <typename T>
std::string joinNames(const std::vector<T>& records) {
  std::vector<std::pair<std::string, std::string_view>> names;
  names.reserve(records.size());
  for (const T& record : records) names.emplace_back(orm::LowerCase(record.Name), record.Name);
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& [key, name] : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// A teacher as the activities import reads one back: "Surname Name", or the user name when
// another teacher has the same surname and name; empty for no teacher.
std::string teacherCell(const orm::Teacher& t, const NamesakeMap& namesakes) {
  if (t.ID == 0) return {};
  if (auto it = namesakes.find(t.ID); it != namesakes.end()) return it->second;
  return t.Surname + " " + t.Name;
}

// The export of a kind whose upload reads names alone: the one column NOME, sorted by name.
template <typename T>
lib::http::Handler namesExportHandler(std::string_view file_name) {
  return [file_name](lib::http::Request&, lib::http::Response& w) {
    std::vector<T> records;
    orm::currDB.Find(records);
    sortByName(records, &T::Name);
    edt::CsvWriter csv;
    csv.Row({"NOME"});
    for (const T& record : records) csv.Row({record.Name});
    sendCsv(w, file_name, csv);
  };
}

}  // namespace

lib::http::Handler classesExportHandler() {
  return namesExportHandler<orm::Class>("classes.csv");
}

lib::http::Handler subjectsExportHandler() {
  return namesExportHandler<orm::Subject>("subjects.csv");
}

lib::http::Handler teachersExportHandler() {
  return [](lib::http::Request&, lib::http::Response& w) {
    std::vector<orm::Teacher> teachers;
    orm::currDB.Preload("Classes").Preload("Subjects").Find(teachers);
    sortTeachers(teachers);
    edt::CsvWriter csv;
    csv.Row({"COGNOME", "NOME", "USERNAME", "EMAIL", "ORE", "ORE_ATTUALI", "CLASSI", "MATERIE"});
    for (const orm::Teacher& t : teachers) {
      csv.Row({t.Surname, t.Name, t.Username, t.Email, std::to_string(t.Hours),
               std::to_string(t.CurrHours), joinNames(t.Classes), joinNames(t.Subjects)});
    }
    sendCsv(w, "teachers.csv", csv);
  };
}

lib::http::Handler activitiesExportHandler() {
  return [](lib::http::Request&, lib::http::Response& w) {
    std::vector<orm::Activity> activities;
    orm::currDB.Preload("Class").Preload("Subject").Preload("Teacher").Find(activities);
    std::vector<orm::Teacher> teachers;
    orm::currDB.Find(teachers);
    NamesakeMap same = namesakes(teachers);
    edt::CsvWriter csv;
    csv.Row({"CLASSE", "MATERIA", "DOCENTE", "ORE"});
    for (const orm::Activity& a : activities) {
      csv.Row(
          {a.Class->Name, a.Subject->Name, teacherCell(*a.Teacher, same), std::to_string(a.Hours)});
    }
    sendCsv(w, "activities.csv", csv);
  };
}

// Each teacher's covers this month and this school year.
lib::http::Handler coversExportHandler() {
  return [](lib::http::Request&, lib::http::Response& w) {
    std::vector<orm::Teacher> teachers;
    orm::currDB.Find(teachers);
    sortTeachers(teachers);
    auto hours = coverHoursByTeacher(today());
    edt::CsvWriter csv;
    csv.Row({"COGNOME", "NOME", "USERNAME", "SUPPLENZE_MESE", "SUPPLENZE_ANNO"});
    for (const orm::Teacher& t : teachers) {
      auto it = hours.find(t.ID);
      const CoverHours& h = it != hours.end() ? it->second : hours.at(0);
      csv.Row({t.Surname, t.Name, t.Username, std::to_string(h.Month), std::to_string(h.Year)});
    }
    sendCsv(w, "covers.csv", csv);
  };
}

}  // namespace api
