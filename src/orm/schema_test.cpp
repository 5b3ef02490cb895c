/*
 * Pins the column names and their order as derived from the record descriptions, so renaming,
 * adding or moving a stored field fails here until the literal lists follow.
 */
#include "orm/internal/schema.h"

#include <gtest/gtest.h>

using namespace orm;

namespace {

template <typename T>
std::string ColumnList() {
  std::string out;
  // The comma goes in front of every name but the first, while out is still empty.
  for (const Column& c : Columns<T>()) out += (out.empty() ? "" : ",") + c.name;
  return out;
}

}  // namespace

TEST(Schema, ColumnNamesFollowTheNamingRule) {
  // A closing run of capitals stays whole (ID); one before a lower-case letter gives its last
  // capital to the next word (HTMLTitle).
  const std::pair<const char*, const char*> cases[] = {{"ID", "id"},
                                                       {"TeacherID", "teacher_id"},
                                                       {"DepartmentId", "department_id"},
                                                       {"TheBossId", "the_boss_id"},
                                                       {"CurrHours", "curr_hours"},
                                                       {"TelephoneNumber", "telephone_number"},
                                                       {"CreatedAt", "created_at"},
                                                       {"Name", "name"},
                                                       {"HTMLTitle", "html_title"}};
  for (auto [field, column] : cases) EXPECT_EQ(ColumnName(field), column) << field;
}

TEST(Schema, StoredColumnsInTableOrder) {
  const std::string model = "id,created_at,updated_at,deleted_at";
  // Base fields precede the record's own, in the order the bases are described: Model, then
  // Credential.
  const std::string person = model + ",name,surname,username,password,email,telephone_number";
  EXPECT_EQ(ColumnList<School>(), model + ",name,address,domain");
  EXPECT_EQ(ColumnList<Subject>(), model + ",name,department_id,teacher_id");
  EXPECT_EQ(ColumnList<Teacher>(), person + ",hours,curr_hours,the_boss_id,max_days");
  EXPECT_EQ(ColumnList<Class>(), model + ",name,coordinator_id,minuter_id");
  // Class, Teacher and Subject hold records, so only their ID fields become columns; the prev
  // fields are left out of the description.
  EXPECT_EQ(ColumnList<Activity>(),
            model + ",name,class_id,teacher_id,subject_id,hours,lessons,shared_group");
  EXPECT_EQ(ColumnList<Student>(), person);
  EXPECT_EQ(ColumnList<Department>(), model + ",name");
  EXPECT_EQ(ColumnList<Issue>(), model + ",description,type,reported,teacher_id,record_id");
  // Teachers adds no column here, since the link is the_boss_id in the teacher's row.
  EXPECT_EQ(ColumnList<TheBoss>(), person);
  EXPECT_EQ(ColumnList<Administrative>(), person + ",role");
  EXPECT_EQ(ColumnList<Director>(), person);
}
