#pragma once
// The school's entity records. Each is a plain struct described once with BOOST_DESCRIBE_STRUCT;
// the schema, INSERT/UPDATE column lists, form binding, JSON and template values all derive from
// that description, and the Entity<T> traits below add what field names and types cannot say:
// the record's name (other kinds refer to it by the column "<name>_id"), the table and the
// relations. How a form names a field and what a template may ask of a record belong to the
// web front (core/api/record_forms.h, core/renderer/record_values.h). The hooks and the
// teacher's questions are declared with the records and defined in orm/credential.cpp,
// orm/teacher.cpp and orm/activity.cpp.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "lib/json/hidden.h"

namespace orm {

class DB;

using Time = std::chrono::system_clock::time_point;

struct Model {
  std::uint64_t ID = 0;
  Time CreatedAt{};
  Time UpdatedAt{};
  std::optional<Time> DeletedAt;
};
BOOST_DESCRIBE_STRUCT(Model, (), (ID, CreatedAt, UpdatedAt, DeletedAt))

struct Credential {
  std::string Name;
  std::string Surname;
  std::string Username;
  std::string Password;
  std::string Email;
  std::string TelephoneNumber;

  // The text without apostrophes, hyphens and spaces, every character lower-cased by its simple
  // Unicode mapping. Bytes that are not UTF-8 become U+FFFD, so the result is always valid text.
  static std::string sanitize(std::string_view text);
  // sanitize(Name) "." sanitize(Surname); sanitize(Surname) alone when the name sanitizes to
  // nothing.
  std::string GenerateUsername() const;
  // Base64 of SHA-1(password + salt) + salt: always 32 characters.
  static std::string GenerateSaltedPassword(std::string_view password);
};
BOOST_DESCRIBE_STRUCT(Credential, (), (Name, Surname, Username, Password, Email, TelephoneNumber))

// The domain of the e-mail addresses Teacher::generateCredential derives ("<username>@<domain>").
// Start-up hands it over from the settings before any record is saved; it is read, not locked,
// so it changes only while no request runs.
void SetMailDomain(std::string_view domain);

// A record of another kind that this one refers to (belongs-to): read-only and shared, so that
// loading the references of many owners reads each target once and every owner of it points at
// the same record. It is never empty: until it is loaded, and when the reference is 0 or its
// target is gone, it is the kind's blank record. To change it, give the owner a record of its own
// (std::make_shared<const T>(...)).
template <typename T>
using One = std::shared_ptr<const T>;

// The kind's blank record as a One. It owns nothing, so copying it costs no reference counting
// on a counter that every thread would share.
template <typename T>
One<T> Blank() {
  static const T blank{};
  return One<T>(One<T>(), &blank);
}

struct Class;
struct Subject;
struct Activity;
struct Department;
struct Issue;
struct Student;

struct Teacher : Model, Credential {
  std::vector<Class> Classes;
  std::vector<Subject> Subjects;
  std::vector<Activity> Activities;
  std::vector<Department> Departments;
  std::vector<Issue> Issues;
  std::int64_t Hours = 0;
  std::int64_t CurrHours = 0;
  std::uint64_t TheBossId = 0;
  // The most days a week the teacher teaches; 0 is no limit.
  std::int64_t MaxDays = 0;

  // Username, Password and Email derived from the names and the mail domain.
  void generateCredential();
  void BeforeCreate(const DB& hook);
  void BeforeUpdate(const DB& hook);
  // Soft-deletes the teacher's live issues of kind kIssueRemovedWithTeacher.
  void AfterDelete(const DB& hook);

  // Sums the hours of the teacher's live activities into CurrHours, in memory and in its row,
  // through `db` (the hook handle inside a hook, so the change being saved counts). Activities
  // of one shared group are one lesson and count once.
  void CalcHours(const DB& db);

  // Questions for the pages, read through the current handle. They look only at ID.
  std::vector<Subject> GetSubjectsByClassID(std::uint64_t classID) const;
  std::vector<Class> IsCoordinator() const;
  std::vector<Class> IsMinuter() const;
  bool IsCoordinatorInClass(std::string_view className) const;
  bool HasClass(std::string_view className) const;
  bool HasSubject(std::string_view subjectName) const;
  bool HasSubjectInClass(std::string_view subjectName, std::string_view className) const;
};

// The kind of issue that goes with its teacher when the teacher is deleted.
inline constexpr std::uint64_t kIssueRemovedWithTeacher = 7;
BOOST_DESCRIBE_STRUCT(Teacher, (Model, Credential),
                      (Classes, Subjects, Activities, Departments, Issues, Hours, CurrHours,
                       TheBossId, MaxDays))

struct School : Model {
  std::string Name;
  std::string Address;
  std::string Domain;
};
BOOST_DESCRIBE_STRUCT(School, (Model), (Name, Address, Domain))

struct Subject : Model {
  std::string Name;
  std::uint64_t DepartmentId = 0;
  std::uint64_t TeacherID = 0;
  std::vector<Teacher> Teachers;
};
BOOST_DESCRIBE_STRUCT(Subject, (Model), (Name, DepartmentId, TeacherID, Teachers))

struct Class : Model {
  std::string Name;
  std::uint64_t CoordinatorID = 0;
  std::uint64_t MinuterID = 0;
  One<Teacher> Coordinator = Blank<Teacher>();
  One<Teacher> Minuter = Blank<Teacher>();
  std::vector<Teacher> Teachers;
  std::vector<Student> Students;
};
BOOST_DESCRIBE_STRUCT(Class, (Model),
                      (Name, CoordinatorID, MinuterID, Coordinator, Minuter, Teachers, Students))

struct Student : Model, Credential {
  std::shared_ptr<orm::Class> Class;
};
BOOST_DESCRIBE_STRUCT(Student, (Model, Credential), (Class))

struct Activity : Model {
  std::string Name;
  One<orm::Class> Class = Blank<orm::Class>();
  One<orm::Teacher> Teacher = Blank<orm::Teacher>();
  One<orm::Subject> Subject = Blank<orm::Subject>();
  std::uint64_t ClassID = 0;
  std::uint64_t TeacherID = 0;
  std::uint64_t SubjectID = 0;
  std::int64_t Hours = 0;
  // How the weekly hours are split into lessons, "2+2+1" (each part that many periods in a row
  // on one day); empty is one-period lessons.
  std::string Lessons;
  // Activities with the same nonzero value are taught at the same time, as one lesson.
  std::uint64_t SharedGroup = 0;
  // What the stored row held before the update that is running (set by BeforeUpdate, read by
  // AfterSave); not columns.
  std::uint64_t prevTeacherID = 0;
  std::uint64_t prevClassID = 0;
  std::uint64_t prevSubjectID = 0;

  // Keep the teachers' hours and their teacher_classes / teacher_subjects rows in step.
  void AfterCreate(const DB& hook);
  void BeforeUpdate(const DB& hook);
  void AfterSave(const DB& hook);
  void AfterDelete(const DB& hook);

  void createUpdateActivity(const DB& hook);
  void updateRelatedTeacher(const DB& hook, std::uint64_t teacherID);
  void deleteRelatedTeacherAssociations(const DB& hook, std::uint64_t teacherID);
  void deleteActivity(const DB& hook);
};
BOOST_DESCRIBE_STRUCT(Activity, (Model),
                      (Name, Class, Teacher, Subject, ClassID, TeacherID, SubjectID, Hours, Lessons,
                       SharedGroup))

struct Department : Model {
  std::string Name;
  std::vector<Subject> Subjects;
  std::vector<Teacher> Teachers;
};
BOOST_DESCRIBE_STRUCT(Department, (Model), (Name, Subjects, Teachers))

struct Issue : Model {
  std::string Description;
  std::uint64_t Type = 0;
  bool Reported = false;
  std::uint64_t TeacherID = 0;
  One<orm::Teacher> Teacher = Blank<orm::Teacher>();
  // The class or activity the issue is about, for the kinds that name one (see api/issues.h).
  std::uint64_t RecordID = 0;
};
BOOST_DESCRIBE_STRUCT(Issue, (Model), (Description, Type, Reported, TeacherID, Teacher, RecordID))

struct TheBoss : Model, Credential {
  std::vector<orm::Teacher> Teachers;
};
BOOST_DESCRIBE_STRUCT(TheBoss, (Model, Credential), (Teachers))

struct Administrative : Model, Credential {
  std::int64_t Role = 0;
};
BOOST_DESCRIBE_STRUCT(Administrative, (Model, Credential), (Role))

struct Director : Model, Credential {};
BOOST_DESCRIBE_STRUCT(Director, (Model, Credential), ())

// How a field that holds records is resolved. Fields of record type without a relation entry
// (Teacher.Departments, Class.Students, Student.Class) live in memory only.
enum class RelationKind { BelongsTo, HasMany, ManyToMany };

struct Relation {
  std::string_view field;  // the owner's field name
  RelationKind kind;
  // BelongsTo: the owner's foreign-key column. HasMany: the target's foreign-key column.
  // ManyToMany: the join table's column holding the owner's id.
  std::string_view column;
  std::string_view join_table = {};     // ManyToMany only
  std::string_view target_column = {};  // ManyToMany only: the join column holding the target's id
};

template <typename T>
struct Entity;

template <>
struct Entity<School> {
  static constexpr std::string_view name = "School";
  static constexpr std::string_view table = "schools";
  static constexpr std::array<Relation, 0> relations{};
};

template <>
struct Entity<Subject> {
  static constexpr std::string_view name = "Subject";
  static constexpr std::string_view table = "subjects";
  static constexpr Relation relations[] = {
      {"Teachers", RelationKind::ManyToMany, "subject_id", "teacher_subjects", "teacher_id"}};
};

template <>
struct Entity<Teacher> {
  static constexpr std::string_view name = "Teacher";
  static constexpr std::string_view table = "teachers";
  // Columns of the timetable's week, beyond the record's JSON form.
  static constexpr std::string_view json_hidden[] = {"MaxDays"};
  static constexpr Relation relations[] = {
      {"Classes", RelationKind::ManyToMany, "teacher_id", "teacher_classes", "class_id"},
      {"Subjects", RelationKind::ManyToMany, "teacher_id", "teacher_subjects", "subject_id"},
      {"Activities", RelationKind::HasMany, "teacher_id"},
      {"Issues", RelationKind::HasMany, "teacher_id"}};
};

template <>
struct Entity<Class> {
  static constexpr std::string_view name = "Class";
  static constexpr std::string_view table = "classes";
  static constexpr Relation relations[] = {
      {"Coordinator", RelationKind::BelongsTo, "coordinator_id"},
      {"Minuter", RelationKind::BelongsTo, "minuter_id"},
      {"Teachers", RelationKind::ManyToMany, "class_id", "teacher_classes", "teacher_id"}};
};

template <>
struct Entity<Activity> {
  static constexpr std::string_view name = "Activity";
  static constexpr std::string_view table = "activities";
  static constexpr std::string_view json_hidden[] = {"Lessons", "SharedGroup"};
  static constexpr Relation relations[] = {{"Class", RelationKind::BelongsTo, "class_id"},
                                           {"Teacher", RelationKind::BelongsTo, "teacher_id"},
                                           {"Subject", RelationKind::BelongsTo, "subject_id"}};
};

template <>
struct Entity<Student> {
  static constexpr std::string_view name = "Student";
  static constexpr std::string_view table = "students";
  static constexpr std::array<Relation, 0> relations{};
};

template <>
struct Entity<Department> {
  static constexpr std::string_view name = "Department";
  static constexpr std::string_view table = "departments";
  static constexpr Relation relations[] = {
      {"Subjects", RelationKind::HasMany, "department_id"},
      {"Teachers", RelationKind::ManyToMany, "department_id", "department_teachers", "teacher_id"}};
};

template <>
struct Entity<Issue> {
  static constexpr std::string_view name = "Issue";
  static constexpr std::string_view table = "issues";
  static constexpr Relation relations[] = {{"Teacher", RelationKind::BelongsTo, "teacher_id"}};
};

template <>
struct Entity<TheBoss> {
  static constexpr std::string_view name = "TheBoss";
  static constexpr std::string_view table = "the_bosses";
  static constexpr Relation relations[] = {{"Teachers", RelationKind::HasMany, "the_boss_id"}};
};

template <>
struct Entity<Administrative> {
  static constexpr std::string_view name = "Administrative";
  static constexpr std::string_view table = "administratives";
  static constexpr std::array<Relation, 0> relations{};
};

template <>
struct Entity<Director> {
  static constexpr std::string_view name = "Director";
  static constexpr std::string_view table = "directors";
  static constexpr std::array<Relation, 0> relations{};
};

// The relation entry of a field, or nullptr.
template <typename T>
constexpr const Relation* RelationOf(std::string_view field) {
  for (const Relation& r : Entity<T>::relations)
    if (r.field == field) return &r;
  return nullptr;
}

}  // namespace orm

// The fields kept out of the JSON form, for the JSON writer.
namespace lib::json {

template <class T>
requires requires {
  orm::Entity<T>::json_hidden;
}
struct Hidden<T> {
  static constexpr bool Of(std::string_view field) {
    for (std::string_view hidden : orm::Entity<T>::json_hidden)
      if (hidden == field) return true;
    return false;
  }
};

}  // namespace lib::json
