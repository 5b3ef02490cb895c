// A teacher's credential hooks, hours, questions and clean-up, on the real database.
#include <gtest/gtest.h>

#include "support/database.h"
#include "support/model.h"

#include "orm/migrate.h"

using orm::Class;
using orm::Subject;
using orm::Teacher;

namespace {

// Runs the teacher's hooks and questions against a real database and checks what was stored, not
// just what is left in memory. A test starts from a fresh model; raw SQL then plants rows or reads
// columns around the record layer, so a hook cannot hide its own effect. The second fixture adds a
// small seeded school to this set-up, which the question tests share and only read.
class TeacherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DB();
    test_support::UseFreshModel("orm_teacher");
    orm::SetMailDomain("school.example");
  }

  static void Sql(const std::string& sql) { orm::currDB.Exec(sql); }

  static std::string Text(const std::string& sql) { return test_support::Column(sql); }

  // Loads the row into a new Teacher, so checks see what the database holds and not what a hook
  // left in the caller's record.
  static Teacher Stored(std::uint64_t id) {
    Teacher t;
    orm::currDB.First(t, id);
    return t;
  }
};

std::vector<std::string> Names(const auto& records) {
  std::vector<std::string> names;
  for (const auto& r : records) names.push_back(r.Name);
  return names;
}

using Strings = std::vector<std::string>;

TEST_F(TeacherTest, CreateAndSaveStoreTheDerivedCredentialInTheSameRowWrite) {
  Teacher t;
  t.Name = "Mary Ann";
  t.Surname = "D'Arcy-Lopez";
  t.Password = "typed on the page";
  orm::currDB.Create(t);
  Teacher stored = Stored(t.ID);
  // Lower case, with the space, apostrophe and hyphen dropped, and a dot between name and surname.
  EXPECT_EQ(stored.Username, "maryann.darcylopez");
  // The typed password is not kept: the stored one is derived from the username, so it changes
  // with it on the save below.
  EXPECT_EQ(stored.Password, Teacher::GenerateSaltedPassword("maryann.darcylopez"));
  EXPECT_EQ(stored.Email, "maryann.darcylopez@school.example");

  Teacher other;
  other.Name = "Bob";
  orm::currDB.Create(other);

  orm::SetMailDomain("new.example");
  stored.Surname = "Smith";
  orm::currDB.Save(stored);
  EXPECT_EQ(Text("SELECT CONCAT_WS(' ', username, email) FROM teachers WHERE id = " +
                 std::to_string(t.ID)),
            "maryann.smith maryann.smith@new.example");
  EXPECT_EQ(Stored(t.ID).Password, Teacher::GenerateSaltedPassword("maryann.smith"));
  // Only the teacher that was saved follows the new domain.
  EXPECT_EQ(Stored(other.ID).Email, "bob.@school.example");
}

TEST_F(TeacherTest, CalcHoursSumsTheLiveActivitiesAndWritesOnlyItsColumn) {
  Teacher t;
  t.Name = "Ann";
  orm::currDB.Create(t);
  t.CalcHours(orm::currDB);
  EXPECT_EQ(t.CurrHours, 0);

  std::string id = std::to_string(t.ID);
  // 3 + 4 - 1 = 6 for this teacher; the 10 belongs to the next id and must stay out of the sum.
  Sql("INSERT INTO activities (teacher_id, hours) VALUES (" + id + ", 3), (" + id + ", 4), (" + id +
      ", -1), (" + id + " + 1, 10)");
  // The stored name now differs from the one in memory; if CalcHours saved the whole record, it
  // would be overwritten.
  Sql("UPDATE teachers SET name = 'Changed elsewhere'");
  t.Name = "Renamed in memory";
  t.CalcHours(orm::currDB);
  EXPECT_EQ(t.CurrHours, 6);
  EXPECT_EQ(t.Username, "renamedinmemory.");  // the update hook ran on the record in memory
  Teacher stored = Stored(t.ID);
  EXPECT_EQ(stored.CurrHours, 6);
  EXPECT_EQ(stored.Name, "Changed elsewhere");
  EXPECT_EQ(stored.Username, "ann.");

  // A soft-deleted activity drops out: 4 - 1 leaves 3.
  Sql("UPDATE activities SET deleted_at = NOW() WHERE hours = 3");
  t.CalcHours(orm::currDB);
  EXPECT_EQ(Stored(t.ID).CurrHours, 3);

  // Activities of one shared group are one lesson: it counts once; other groups count apart.
  Sql("INSERT INTO activities (teacher_id, hours, shared_group) VALUES (" + id + ", 2, 7), (" + id +
      ", 2, 7), (" + id + ", 5, 8)");
  t.CalcHours(orm::currDB);
  EXPECT_EQ(Stored(t.ID).CurrHours, 3 + 2 + 5);
}

class QuestionsTest : public TeacherTest {
 protected:
  void SetUp() override {
    TeacherTest::SetUp();
    // A skip in the base set-up only returns from that function, so without this check the inserts
    // would run with no database.
    if (IsSkipped()) return;
    // Teacher 1 is linked to 1A (which it coordinates), 2B (its minute-taker: teacher 2) and the
    // deleted 3C; it coordinates 4D without being linked to it. Subjects: linked to Math and to
    // the deleted Art; it teaches Math twice and Physics once in 1A, Chemistry in 2B, and Art
    // (deleted) in 1A.
    Sql("INSERT INTO teachers (id, name) VALUES (1, 'T1'), (2, 'T2')");
    // The coordinator comes before the minuter: 2B has teacher 2 as coordinator and teacher 1 as
    // minuter.
    Sql("INSERT INTO classes (id, name, coordinator_id, minuter_id, deleted_at) VALUES "
        "(1, '1A', 1, 0, NULL), (2, '2B', 2, 1, NULL), (3, '3C', 1, 1, NOW()), (4, '4D', 1, 1, "
        "NULL)");
    Sql("INSERT INTO subjects (id, name, deleted_at) VALUES (1, 'Math', NULL), (2, 'Physics', "
        "NULL), (3, 'Chemistry', NULL), (4, 'Art', NOW())");
    Sql("INSERT INTO teacher_classes VALUES (1, 1), (1, 2), (1, 3), (2, 4)");
    // There is no column list, so column order counts: here the subject comes first, while
    // teacher_classes above takes the teacher first.
    Sql("INSERT INTO teacher_subjects VALUES (1, 1), (4, 1)");
    Sql("INSERT INTO activities (teacher_id, class_id, subject_id) VALUES (1, 1, 1), (1, 1, 2), "
        "(1, 1, 1), (1, 2, 3), (1, 1, 4), (2, 1, 3)");
    teacher_.ID = 1;
  }
  Teacher teacher_;
};

TEST_F(QuestionsTest, SubjectsByClassComeOncePerActivity) {
  // One entry per activity of teacher 1 in 1A, for subjects 1, 2, 1 and 4; deleted Art keeps its
  // place as a record with an empty name.
  EXPECT_EQ(Names(teacher_.GetSubjectsByClassID(1)), (Strings{"Math", "Physics", "Math", ""}));
  EXPECT_EQ(Names(teacher_.GetSubjectsByClassID(2)), (Strings{"Chemistry"}));
  EXPECT_TRUE(teacher_.GetSubjectsByClassID(9).empty());
}

TEST_F(QuestionsTest, CoordinatorAndMinuterCountOnlyLinkedLiveClasses) {
  EXPECT_EQ(Names(teacher_.IsCoordinator()), (Strings{"1A"}));
  EXPECT_EQ(Names(teacher_.IsMinuter()), (Strings{"2B"}));
  EXPECT_TRUE(teacher_.IsCoordinatorInClass("1A"));
  EXPECT_FALSE(teacher_.IsCoordinatorInClass("2B"));
  EXPECT_FALSE(teacher_.IsCoordinatorInClass("4D"));
  Teacher second;
  second.ID = 2;
  EXPECT_TRUE(second.IsCoordinator().empty());  // coordinates 2B without a link to it
}

TEST_F(QuestionsTest, NamesCompareByteForByteInMemory) {
  const std::pair<const char*, bool> classes[] = {
      {"1A", true}, {"1a", false}, {"2B", true}, {"3C", false}, {"4D", false}};
  for (auto [name, expected] : classes) EXPECT_EQ(teacher_.HasClass(name), expected) << name;
  // Physics is taught by this teacher but has no link row, and Art's link leads to a deleted
  // subject, so both are false.
  const std::pair<const char*, bool> subjects[] = {
      {"Math", true}, {"math", false}, {"Art", false}, {"Physics", false}};
  for (auto [name, expected] : subjects) EXPECT_EQ(teacher_.HasSubject(name), expected) << name;
}

TEST_F(QuestionsTest, SubjectInClassCountsActivitiesNotLinks) {
  EXPECT_TRUE(teacher_.HasSubjectInClass("Physics", "1A"));  // no teacher_subjects row
  EXPECT_TRUE(teacher_.HasSubjectInClass("Math", "1A"));
  EXPECT_FALSE(teacher_.HasSubjectInClass("Math", "2B"));       // linked, but not taught there
  EXPECT_FALSE(teacher_.HasSubjectInClass("Chemistry", "1A"));  // another teacher's activity
  // An unknown class is an error here, not a false answer.
  EXPECT_THROW(teacher_.HasSubjectInClass("Math", "9Z"), lib::Error);
}

TEST_F(TeacherTest, DeletingATeacherRemovesItsIssuesOfKindSevenOnly) {
  Teacher t, other;
  orm::currDB.Create(t);
  orm::currDB.Create(other);
  for (auto [type, teacher] : {std::pair{7u, &t}, {7u, &t}, {3u, &t}, {7u, &other}}) {
    orm::Issue i;
    i.Type = type;
    i.TeacherID = teacher->ID;
    orm::currDB.Create(i);
  }
  orm::currDB.Delete(t);
  // The comparison gives 1 for the deleted teacher's issues and 0 for the rest, so 1:3 is its
  // surviving issue of type 3 and 0:7 the other teacher's.
  EXPECT_EQ(Text("SELECT GROUP_CONCAT(CONCAT(teacher_id = " + std::to_string(t.ID) +
                 ", ':', type) ORDER BY id) FROM issues WHERE deleted_at IS NULL"),
            "1:3,0:7");
  EXPECT_EQ(Text("SELECT CONCAT(COUNT(*)) FROM teachers WHERE deleted_at IS NOT NULL"), "1");
}

}  // namespace
