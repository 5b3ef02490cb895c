#include "core/api/teachers_classes.h"

#include "core/api/teachers_links.h"

namespace api {
namespace {

// The columns are named with their table: the join brings the class's own columns in too.
constexpr LinkKind kClasses{
    "Classes", "classes", "`teacher_classes`.`class_id` = ? and `teacher_classes`.`teacher_id` = ?",
    "class_id"};

}  // namespace

lib::http::Handler teacherClassesAdd() {
  return linkHandler<orm::Class>(kClasses);
}

lib::http::Handler teachersClassesDelete() {
  return unlinkHandler<orm::Class>(kClasses, [](const orm::Teacher& teacher, orm::Class& cls) {
    // A teacher who holds both roles causes two saves.
    if (cls.CoordinatorID == teacher.ID) {
      cls.CoordinatorID = 0;
      orm::currDB.Save(cls);
    }
    if (cls.MinuterID == teacher.ID) {
      cls.MinuterID = 0;
      orm::currDB.Save(cls);
    }
  });
}

}  // namespace api
