/*
 * Turns the records of an import source into stored rows, one record at a time, until the source
 * ends or a record fails. Each kind pulls its texts out of the record, fills a fresh entity and
 * stores it through the handle it is given. Failures travel as returned values: a missing or
 * non-text field becomes an Error directly, and a lib::Error thrown by the database layer is
 * caught and converted on the way. Departments and heads also depend on rows stored earlier, so
 * the subjects, teachers and head they refer to must be imported before them.
 */
#include "orm/import.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orm {
namespace {

using datasource::Error;
using datasource::ImportRecord;

// A key that the record holds at all; the empty text is present too.
bool Present(const ImportRecord& record, std::string_view key) {
  return record.contains(key);
}

// The text under `key`, or nullptr when it is missing or not a text.
const std::string* Text(const ImportRecord& record, std::string_view key) {
  // The result points into the record's own variant, so it is valid only while the record lives
  // unchanged.
  auto found = record.find(key);
  if (found == record.end()) return nullptr;
  return std::get_if<std::string>(&found->second);
}

// The failure for a key that holds no text: missing keys get the kind's own message, present
// non-texts a plain one.
Error NoText(const ImportRecord& record, std::string_view key, std::string_view message_prefix) {
  if (!Present(record, key))
    return Error{std::string(message_prefix) + "field " + std::string(key) + " is empty"};
  return Error{std::string(message_prefix) + "field " + std::string(key) + " is not a text"};
}

std::optional<Error> RequireText(const ImportRecord& record, std::string_view key,
                                 std::string_view message_prefix) {
  // Only presence and type are tested, so an empty text passes. After a nullopt result the caller
  // may dereference Text for the same key.
  if (Text(record, key)) return std::nullopt;
  return NoText(record, key, message_prefix);
}

// Runs a storing step, turning its failure into the import failure.
template <typename F>
std::optional<Error> Step(F&& step) {
  // RecordNotFound derives from lib::Error and is converted as well; an exception of another type
  // passes through to the caller.
  try {
    step();
    return std::nullopt;
  } catch (const lib::Error& e) {
    return Error{e.what()};
  }
}

// Name and surname, user name and password as the import gives them to people without hooks.
template <typename P>
std::optional<Error> MakePerson(const ImportRecord& record, std::string_view prefix, P& person) {
  for (std::string_view key : {"name", "surname"}) {
    if (auto failure = RequireText(record, key, prefix)) return failure;
  }
  // The order matters: GenerateUsername takes no arguments and can work only from what the person
  // already holds, and the password call reads the Username set just before it.
  person.Name = *Text(record, "name");
  person.Surname = *Text(record, "surname");
  person.Username = person.GenerateUsername();
  person.Password = Credential::GenerateSaltedPassword(person.Username);
  return std::nullopt;
}

// The role number is the position in kRoles, so reordering the list would change the meaning of
// numbers already stored. For example, "dsga" gives 2 and "librarian" gives 5; a missing, non-text
// or unlisted role gives 6, one past the last position.
std::int64_t RoleOf(const ImportRecord& record) {
  static constexpr std::string_view kRoles[] = {
      "personal_administrator", "teaching_administrator", "dsga",
      "school_caretaker",       "technical_assistant",    "librarian"};
  const std::string* role = Text(record, "role");
  if (!role) return 6;
  auto found = std::find(std::begin(kRoles), std::end(kRoles), *role);
  return found == std::end(kRoles) ? 6 : found - std::begin(kRoles);
}

// Returns a view into the argument, which must outlive it. For "  Art " the first non-blank is at
// 2 and the last at 4, so the length is 4 - 2 + 1 = 3. Text of blanks alone returns early, because
// npos is no valid start for substr.
std::string_view Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The optional weekly hours of a teacher's contract under "hours": absent or blank leaves 0;
// anything but a whole number of hours from 0 to 999 is refused.
std::optional<Error> ContractHours(const ImportRecord& record, std::string_view prefix,
                                   std::int64_t& hours) {
  const std::string* text = Text(record, "hours");
  if (!text) return std::nullopt;
  std::string_view digits = Trim(*text);
  if (digits.empty()) return std::nullopt;
  if (digits.size() > 3 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return Error{std::string(prefix) + "the contract hours \"" + *text +
                 "\" are not a whole number of hours"};
  // The checks above leave one to three digits, so stoll can neither throw nor overflow. " 018 "
  // gives 18, while "0018" was refused for its length and "-5" for its sign.
  hours = std::stoll(std::string(digits));
  return std::nullopt;
}

// Links every teacher who teaches one of the department's subjects, once each.
void LinkTeachers(const DB& db, Department& department) {
  // Subjects are matched by name against the department's in-memory list, which the AppendLink
  // calls in CreateDepartment have filled; this must therefore run after them. It costs one query
  // for the teachers and another for each teacher's subjects.
  std::set<std::string, std::less<>> names;
  for (const Subject& s : department.Subjects) names.insert(s.Name);
  std::vector<Teacher> teachers;
  db.Find(teachers);
  for (Teacher& teacher : teachers) {
    std::vector<Subject> taught;
    db.Related(teacher, taught, "Subjects");
    bool teaches = std::any_of(taught.begin(), taught.end(),
                               [&](const Subject& s) { return names.contains(s.Name); });
    if (teaches) db.AppendLink(department, "Teachers", teacher);
  }
}

std::optional<Error> CreateDepartment(const DB& db, const ImportRecord& record) {
  const std::string prefix = "Error in updating subject: ";
  if (auto failure = RequireText(record, "name", prefix)) return failure;
  Department department;
  department.Name = *Text(record, "name");
  // The department's row goes in first because the links below need its ID. On a handle without a
  // transaction each step commits by itself, so a later failure leaves the department and the
  // links made so far.
  if (auto failure = Step([&] { db.WithoutAssociations().Create(department); })) return failure;
  auto found = record.find("subjects");
  const auto* list =
      found == record.end() ? nullptr : std::get_if<std::vector<std::string>>(&found->second);
  if (!list) return Error{"Error in creating department: field subjects is not a list"};
  for (const std::string& listed : *list) {
    std::string name(Trim(listed));
    Subject subject;
    // Find on a single record keeps the last row read, so with several subjects of this name that
    // one is linked. RecordNotFound must be caught before its base lib::Error, or the message
    // naming the subject would be lost.
    try {
      db.Where("name=?", name).Find(subject);
    } catch (const RecordNotFound&) {
      return Error{"Error in creating department: no subject named \"" + name + "\""};
    } catch (const lib::Error& e) {
      return Error{e.what()};
    }
    if (auto failure = Step([&] { db.AppendLink(department, "Subjects", subject); }))
      return failure;
  }
  return Step([&] { LinkTeachers(db, department); });
}

// Handles two sorts of record: role "boss" creates a head, and any other or missing role puts an
// existing teacher, found by username, under the head with the lowest id. The head's record must
// therefore precede those of its teachers.
std::optional<Error> CreateTheBoss(const DB& db, const ImportRecord& record) {
  const std::string* role = Text(record, "role");
  if (role && *role == "boss") {
    TheBoss boss;
    if (auto failure = MakePerson(record, "Error in creating head: ", boss)) return failure;
    return Step([&] { db.Create(boss); });
  }
  TheBoss boss;
  try {
    db.First(boss);
  } catch (const RecordNotFound&) {
    return Error{"Error in placing teacher under the head: there is no head"};
  } catch (const lib::Error& e) {
    return Error{e.what()};
  }
  const std::string* username = Text(record, "username");
  Teacher teacher;
  try {
    db.Where("username=?", username ? *username : std::string()).First(teacher);
  } catch (const RecordNotFound&) {
    return Error{"Error in placing teacher under the head: no teacher with username \"" +
                 (username ? *username : std::string()) + "\""};
  } catch (const lib::Error& e) {
    return Error{e.what()};
  }
  return Step([&] { db.AppendLink(boss, "Teachers", teacher); });
}

}  // namespace

template <>
std::optional<Error> Kind<Class>::Create(DB db, const ImportRecord& record) const {
  if (auto failure = RequireText(record, "name", "Error in creating class: ")) return failure;
  Class created;
  created.Name = *Text(record, "name");
  return Step([&] { db.Create(created); });
}

template <>
std::optional<Error> Kind<Subject>::Create(DB db, const ImportRecord& record) const {
  if (auto failure = RequireText(record, "name", "Error in updating subject: ")) return failure;
  Subject created;
  created.Name = *Text(record, "name");
  return Step([&] { db.Create(created); });
}

// Each key is looked up once: a large import runs this for every row.
template <>
std::optional<Error> Kind<Teacher>::Create(DB db, const ImportRecord& record) const {
  constexpr std::string_view kPrefix = "Error in creating teacher: ";
  const std::string* name = Text(record, "name");
  if (!name) return NoText(record, "name", kPrefix);
  const std::string* surname = Text(record, "surname");
  if (!surname) return NoText(record, "surname", kPrefix);
  Teacher created;
  created.Name = *name;
  created.Surname = *surname;
  // Runs before Create, so refused hours store nothing. Unlike the kinds that use MakePerson, no
  // username or password is set here.
  if (auto failure = ContractHours(record, kPrefix, created.Hours)) return failure;
  return Step([&] { db.Create(created); });
}

template <>
std::optional<Error> Kind<Student>::Create(DB db, const ImportRecord& record) const {
  Student created;
  if (auto failure = MakePerson(record, "Error in creating student: ", created)) return failure;
  // Writes the student's own row only, with no related records.
  return Step([&] { db.WithoutAssociations().Create(created); });
}

template <>
std::optional<Error> Kind<Director>::Create(DB db, const ImportRecord& record) const {
  Director created;
  if (auto failure = MakePerson(record, "Error in creating director: ", created)) return failure;
  return Step([&] { db.WithoutAssociations().Create(created); });
}

template <>
std::optional<Error> Kind<Administrative>::Create(DB db, const ImportRecord& record) const {
  Administrative created;
  if (auto failure = MakePerson(record, "Error in creating administrative: ", created))
    return failure;
  created.Role = RoleOf(record);
  return Step([&] { db.Create(created); });
}

template <>
std::optional<Error> Kind<Department>::Create(DB db, const ImportRecord& record) const {
  return CreateDepartment(db, record);
}

template <>
std::optional<Error> Kind<TheBoss>::Create(DB db, const ImportRecord& record) const {
  return CreateTheBoss(db, record);
}

std::optional<ImportFailure> Import(const Importable& kind, const datasource::Importer& source) {
  std::size_t created = 0;
  for (const ImportRecord& record : source.Records()) {
    // The count rises only after a success: if the third record fails, the result carries 2.
    // Records after the failing one are not tried.
    if (auto failure = kind.Create(currDB, record)) return ImportFailure{*failure, created};
    ++created;
  }
  return std::nullopt;
}

}  // namespace orm
