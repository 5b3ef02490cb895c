#include "core/api/import.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "core/api/activities.h"
#include "core/api/api.h"
#include "core/config/config.h"
#include "datasource/edt/edt.h"
#include "lib/error.h"
#include "lib/http/redirect.h"
#include "lib/http/response.h"
#include "orm/db.h"
#include "orm/import.h"
#include "orm/lowercase.h"

namespace api {
namespace {

// Uploads up to this size are read from memory; larger file parts go to temporary files, removed
// with the request. (The server already keeps a larger body in a temporary file, whose parts
// are then read in place.)
constexpr std::size_t kMaxMemory = std::size_t{32} << 20;

// The failure reply of an import that stopped after `created` records, with that count in a header
// of its own: those records stay stored, and the page tells the user which row of the file failed.
void refuseImport(lib::http::Response& w, const std::string& message, std::size_t created) {
  failureReply(w, lib::Error(message));
  w.SetHeader("X-Import-Created", std::to_string(created));
}

// The file uploaded under `field` read as CSV with `mapping`; no file aborts the request. The
// upload is held once: a part in memory is a view of the body, and only a spooled part is read
// into `spooled`.
datasource::Result<edt::EDT> readUpload(lib::http::Request& r, const std::string& field,
                                        const datasource::HeaderMapping& mapping,
                                        std::string& spooled) {
  const lib::http::FilePart* file =
      r.Multipart({.max_memory = kMaxMemory, .temp_dir = {}}).File(field);
  if (!file) throw lib::Error("no file was uploaded under \"" + field + "\"");
  std::string_view text = file->bytes;
  if (!file->InMemory()) text = spooled = file->Read();
  return edt::NewImporter(text, mapping, static_cast<std::size_t>(config::MaxImportFieldBytes));
}

// Reads the file uploaded under `field` as CSV with `mapping`, creates one T per row and sends the
// browser to `target`. Every failure aborts the request with its message; rows created before a
// refused one stay, and a failure of the file or of a row says how many.
template <typename T>
lib::http::Handler importHandler(std::string field, datasource::HeaderMapping mapping,
                                 std::string target) {
  return [field = std::move(field), mapping = std::move(mapping), target = std::move(target)](
             lib::http::Request& r, lib::http::Response& w) {
    std::string spooled;
    auto source = readUpload(r, field, mapping, spooled);
    if (!source) return refuseImport(w, source.error().message, 0);
    if (auto failure = orm::Import(orm::Kind<T>(), *source))
      return refuseImport(w, failure->message, failure->created);
    lib::http::Redirect(w, r, target, 303);
  };
}

// Why a row of an activities file cannot be imported: its index among the rows, the column and
// what is wrong with the value.
struct RowRefusal {
  std::size_t row = 0;
  std::string column;
  std::string reason;
};

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Records by name, matched trimmed and in lower case.
class NameIndex {
 public:
  void Add(std::string_view name, std::uint64_t id) { ids_.emplace(key(name), id); }
  std::vector<std::uint64_t> Find(std::string_view name) const {
    std::vector<std::uint64_t> found;
    auto [first, last] = ids_.equal_range(key(name));
    for (auto it = first; it != last; ++it) found.push_back(it->second);
    return found;
  }

 private:
  static std::string key(std::string_view name) { return orm::LowerCase(trimmed(name)); }
  std::multimap<std::string, std::uint64_t, std::less<>> ids_;
};

// Every class, subject and teacher that a row can name: a teacher as "Surname Name", by the
// surname alone, or by user name (which tells namesakes apart).
struct PlanNames {
  NameIndex classes, subjects, teachers, surnames, usernames;
};

PlanNames planNames() {
  PlanNames names;
  std::vector<orm::Class> classes;
  orm::currDB.Find(classes);
  for (const orm::Class& c : classes) names.classes.Add(c.Name, c.ID);
  std::vector<orm::Subject> subjects;
  orm::currDB.Find(subjects);
  for (const orm::Subject& s : subjects) names.subjects.Add(s.Name, s.ID);
  std::vector<orm::Teacher> teachers;
  orm::currDB.Find(teachers);
  for (const orm::Teacher& t : teachers) {
    names.teachers.Add(t.Surname + " " + t.Name, t.ID);
    names.surnames.Add(t.Surname, t.ID);
    names.usernames.Add(t.Username, t.ID);
  }
  return names;
}

const std::string& cell(const datasource::ImportRecord& record, const std::string& key) {
  static const std::string kEmpty;
  auto found = record.find(key);
  if (found == record.end()) return kEmpty;
  const auto* text = std::get_if<std::string>(&found->second);
  return text ? *text : kEmpty;
}

// The one record the index holds under the value; a refusal when it holds none or several.
std::uint64_t theOne(const NameIndex& index, std::string_view value, std::string_view one,
                     std::string_view many, RowRefusal at) {
  std::vector<std::uint64_t> found = index.Find(value);
  if (found.size() == 1) return found.front();
  at.reason = found.empty() ? fmt::format("no {} is called \"{}\"", one, value)
                            : fmt::format("\"{}\" names {} {}", value, found.size(), many);
  throw at;
}

// A teacher by "Surname Name", else by surname alone, else by user name; blank is no teacher.
std::uint64_t teacherOf(const PlanNames& names, std::string_view value, RowRefusal at) {
  if (trimmed(value).empty()) return 0;
  for (const NameIndex* index : {&names.teachers, &names.surnames, &names.usernames}) {
    std::vector<std::uint64_t> found = index->Find(value);
    if (found.size() == 1) return found.front();
    if (found.empty()) continue;
    at.reason = fmt::format(
        "\"{}\" names {} teachers; write \"Surname Name\", or the user name for namesakes", value,
        found.size());
    throw at;
  }
  at.reason = fmt::format("no teacher is called \"{}\"", value);
  throw at;
}

// Blank is 0 (hours not known yet); otherwise a whole number of hours up to 999.
std::int64_t hoursOf(std::string_view value, RowRefusal at) {
  std::string_view digits = trimmed(value);
  if (digits.empty()) return 0;
  if (digits.size() > 3 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    at.reason = fmt::format("\"{}\" is not a whole number of hours", value);
    throw at;
  }
  return std::stoll(std::string(digits));
}

// The activities the rows name, each row checked before any is stored.
std::vector<orm::Activity> planActivities(const std::vector<datasource::ImportRecord>& rows) {
  PlanNames names = planNames();
  std::vector<orm::Activity> plan;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const datasource::ImportRecord& row = rows[i];
    auto at = [&](std::string column) { return RowRefusal{i, std::move(column), {}}; };
    orm::Activity activity;
    activity.ClassID = theOne(names.classes, cell(row, "class"), "class", "classes", at("CLASSE"));
    activity.SubjectID =
        theOne(names.subjects, cell(row, "subject"), "subject", "subjects", at("MATERIA"));
    activity.TeacherID = teacherOf(names, cell(row, "teacher"), at("DOCENTE"));
    activity.Hours = hoursOf(cell(row, "hours"), at("ORE"));
    plan.push_back(std::move(activity));
  }
  return plan;
}

// The first column the header lacks among those every row needs.
std::optional<std::string> missingColumn(const std::vector<datasource::ImportRecord>& rows) {
  if (rows.empty()) return std::nullopt;
  for (auto [key, column] : {std::pair{"class", "CLASSE"}, {"subject", "MATERIA"}})
    if (!rows.front().contains(key)) return column;
  return std::nullopt;
}

}  // namespace

// Every row is checked before anything is stored, and the activities are then created in one
// transaction through the activity form's own save: a file is imported whole or not at all. A
// refused row is named by its line (the header is line 1) and its column, and its index among
// the rows goes in X-Import-Row, for the page that sent a converted copy of the file.
lib::http::Handler activitiesImportHandler() {
  return [](lib::http::Request& r, lib::http::Response& w) {
    std::string spooled;
    auto source = readUpload(
        r, "activities_import",
        {{"CLASSE", "class"}, {"MATERIA", "subject"}, {"DOCENTE", "teacher"}, {"ORE", "hours"}},
        spooled);
    if (!source) return refuseImport(w, source.error().message, 0);
    const std::vector<datasource::ImportRecord>& rows = source->Records();
    if (auto column = missingColumn(rows))
      return refuseImport(w, "the file has no column " + *column + "; nothing was imported", 0);
    std::vector<orm::Activity> plan;
    try {
      plan = planActivities(rows);
    } catch (const RowRefusal& refusal) {
      refuseImport(w,
                   fmt::format("line {}, column {}: {}; nothing was imported", refusal.row + 2,
                               refusal.column, refusal.reason),
                   0);
      return w.SetHeader("X-Import-Row", std::to_string(refusal.row));
    }
    orm::currDB.Transaction([&](const orm::DB& tx) {
      for (const orm::Activity& row : plan) {
        orm::Activity activity;
        tx.Create(activity);
        activity.ClassID = row.ClassID;
        activity.SubjectID = row.SubjectID;
        activity.TeacherID = row.TeacherID;
        activity.Hours = row.Hours;
        storeActivity(activity, tx);
      }
    });
    lib::http::Redirect(w, r, "/activities", 303);
  };
}

lib::http::Handler classesImportHandler() {
  return importHandler<orm::Class>("classes_import", {{"NOME", "name"}}, "/classes");
}

lib::http::Handler subjectsImportHandler() {
  return importHandler<orm::Subject>("subjects_import", {{"NOME", "name"}}, "/subjects");
}

lib::http::Handler teachersImportHandler() {
  return importHandler<orm::Teacher>(
      "teachers_import", {{"COGNOME", "surname"}, {"NOME", "name"}, {"ORE", "hours"}}, "/teachers");
}

}  // namespace api
