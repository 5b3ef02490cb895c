/*
 * Runs the re-derivation on a real database. The rows are put in by plain SQL, which bypasses the
 * save rules, so links and hours are missing until regenerateRelations saves the activities; the
 * tests then read the derived tables back.
 */
#include "core/startup/regenerate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/database.h"

#include "orm/migrate.h"

using lib::sql::Connection;
using lib::sql::Row;

namespace {

class RegenerateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DB();
    // The connection is a global that the tests and Migrate share, so it is replaced before the
    // tables are made.
    orm::currDB = orm::DB(std::make_shared<lib::sql::Pool>(
        test_support::DatabaseForThisTest("startup_regenerate"), 4));
    orm::Migrate(orm::currDB);
  }

  // Writes each row as "a-b" with spaces between rows. It reads exactly two unsigned columns, and
  // a query for several rows needs an ORDER BY for a steady result.
  static std::string Rows(const std::string& sql) {
    std::string out;
    orm::currDB.WithConnection([&](Connection& c) {
      c.Query(sql, {}, [&](const Row& r) {
        if (!out.empty()) out += ' ';
        out += std::to_string(r.Unsigned(0)) + "-" + std::to_string(r.Unsigned(1));
      });
    });
    return out;
  }
};

TEST_F(RegenerateTest, ReAddsMissingLinksAndHoursAndRemovesNone) {
  orm::currDB.Exec("INSERT INTO teachers (id, name) VALUES (1, 'A'), (2, 'B')");
  orm::currDB.Exec("INSERT INTO classes (id, name) VALUES (1, '1A'), (2, '2B')");
  orm::currDB.Exec("INSERT INTO subjects (id, name) VALUES (1, 'Math')");
  // The third activity is deleted, so its 5 hours must not count: teacher 2 ends with 4, not 9.
  orm::currDB.Exec(
      "INSERT INTO activities (teacher_id, class_id, subject_id, hours, deleted_at) VALUES "
      "(1, 1, 1, 3, NULL), (2, 2, 1, 4, NULL), (2, 1, 1, 5, NOW())");
  orm::currDB.Exec("INSERT INTO teacher_classes VALUES (2, 1)");  // no live activity needs it

  EXPECT_EQ(core::regenerateRelations(orm::currDB), std::nullopt);
  // "2-1" is the link put in by hand above, and it stays although only a deleted activity matches
  // it.
  EXPECT_EQ(Rows("SELECT teacher_id, class_id FROM teacher_classes ORDER BY 1, 2"), "1-1 2-1 2-2");
  EXPECT_EQ(Rows("SELECT teacher_id, subject_id FROM teacher_subjects ORDER BY 1, 2"), "1-1 2-1");
  EXPECT_EQ(Rows("SELECT id, curr_hours FROM teachers ORDER BY id"), "1-3 2-4");
}

TEST_F(RegenerateTest, AFailingSaveIsLoggedAndEndsTheStepWithoutAnError) {
  orm::currDB.Exec("INSERT INTO teachers (id, name) VALUES (1, 'A')");
  orm::currDB.Exec("INSERT INTO classes (id, name) VALUES (1, '1A'), (2, '2B')");
  orm::currDB.Exec("INSERT INTO subjects (id, name) VALUES (1, 'Math')");
  // Activity 2 names class 9, which does not exist, so its save fails. Activity 3 is sound and
  // would be saved if the loop went on.
  orm::currDB.Exec(
      "INSERT INTO activities (id, teacher_id, class_id, subject_id, hours) VALUES "
      "(1, 1, 1, 1, 3), (2, 1, 9, 1, 4), (3, 1, 2, 1, 5)");
  std::vector<std::string> log;
  auto error = core::regenerateRelations(orm::currDB,
                                         [&](std::string_view line) { log.emplace_back(line); });
  EXPECT_EQ(error, std::nullopt);
  EXPECT_EQ(log, std::vector<std::string>{"record not found"});
  // The first activity was saved; the failing one was rolled back, the one after it not saved.
  EXPECT_EQ(Rows("SELECT id, updated_at IS NOT NULL FROM activities ORDER BY id"), "1-1 2-0 3-0");
  EXPECT_EQ(Rows("SELECT teacher_id, class_id FROM teacher_classes"), "1-1");
}

TEST_F(RegenerateTest, ActivitiesThatCannotBeLoadedAreAnError) {
  // Without the table the load itself fails, which is the one case that returns an error.
  orm::currDB.Exec("DROP TABLE activities");
  auto error = core::regenerateRelations(orm::currDB);
  ASSERT_TRUE(error.has_value());
  // Looks only for the table's name, since the rest of the wording is the database's.
  EXPECT_NE(error->find("activities"), std::string::npos) << *error;
}

}  // namespace
