// The teacher's questions asked from a template, on records stored in the real database.
#include <gtest/gtest.h>

#include "core/renderer/record_values.h"
#include "lib/tmpl/reflect.h"
#include "lib/tmpl/template.h"
#include "orm/db.h"
#include "orm/records.h"
#include "support/database.h"
#include "support/model.h"

namespace {

// Renders template text with a teacher as its root value, so the teacher's C++ questions are
// called by name from the page. The text is parsed as the only file of a set and executed under
// that file's name; the test stores a small school first and compares all the answers as one
// string.
std::string Render(const std::string& text, const orm::Teacher& teacher) {
  auto file = lib::tmpl::Parse("page", text);
  std::shared_ptr<const lib::tmpl::File> files[] = {file};
  auto set = lib::tmpl::Set::Build(files);
  std::string out;
  set->Execute(out, "page", lib::tmpl::ValueOf(teacher));
  return out;
}

}  // namespace

TEST(TeacherTemplate, QuestionsAreMethodsOfTheTeacherValue) {
  REQUIRE_TEST_DB();
  test_support::UseFreshModel("teacher_template");

  orm::Teacher teacher;
  teacher.Name = "Ada";
  teacher.Surname = "Lovelace";
  orm::currDB.Create(teacher);
  orm::Class cls;
  cls.Name = "1A";
  cls.CoordinatorID = teacher.ID;
  orm::currDB.Create(cls);
  orm::Subject maths;
  maths.Name = "Maths";
  orm::currDB.Create(maths);
  orm::Activity activity;
  activity.ClassID = cls.ID;
  activity.SubjectID = maths.ID;
  activity.TeacherID = teacher.ID;
  activity.Hours = 4;
  // Storing the activity is what links the teacher to Maths; the test writes no link itself.
  orm::currDB.Create(activity);

  // The literal class id 1 relies on the fresh database; no minuter was set, hence the 0.
  EXPECT_EQ(Render(R"({{.HasClass "1A"}} {{.HasClass "2B"}} {{.HasSubject "Maths"}} )"
                   R"({{.HasSubjectInClass "Maths" "1A"}} {{.IsCoordinatorInClass "1A"}} )"
                   R"({{range .IsCoordinator}}{{.Name}}{{end}} {{len .IsMinuter}} )"
                   R"({{range .GetSubjectsByClassID 1}}{{.Name}}{{end}})",
                   teacher),
            "true false true true true 1A 0 Maths");
}
