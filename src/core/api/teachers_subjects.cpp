#include "core/api/teachers_subjects.h"

#include "core/api/teachers_links.h"

namespace api {
namespace {

// The columns are named with their table: subjects have a teacher_id column of their own.
constexpr LinkKind kSubjects{
    "Subjects", "subjects",
    "`teacher_subjects`.`subject_id` = ? and `teacher_subjects`.`teacher_id` = ?", "subject_id"};

}  // namespace

lib::http::Handler teacherSubjectsAdd() {
  return linkHandler<orm::Subject>(kSubjects);
}

lib::http::Handler teachersSubjectsDelete() {
  return unlinkHandler<orm::Subject>(kSubjects);
}

}  // namespace api
