/*
 * Checks the migration and the reset against a real database server. The fixture points the shared
 * handle at a database for the test, and the tests then migrate, damage the schema by hand and
 * migrate or reset again. The outcome is judged by reading the schema back from information_schema
 * as one line of text per table, and by counting rows. Expected lines are put together from shared
 * prefixes, so a change to the common model columns is made in one place.
 */
#include "orm/migrate.h"

#include <gtest/gtest.h>

#include "support/database.h"

#include <map>

using lib::sql::Param;
using lib::sql::Row;

namespace {

// The handle is replaced before each test, because the reset takes no argument and works on the
// shared one.
class MigrateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DB();
    auto options = test_support::DatabaseForThisTest("orm_migrate");
    orm::currDB = orm::DB(std::make_shared<lib::sql::Pool>(options, 2));
  }

  // "table: col type key, col type key, ..." for every table, as the server reports them.
  std::map<std::string, std::string> Shape() {
    std::map<std::string, std::string> shape;
    orm::currDB.WithConnection([&](lib::sql::Connection& c) {
      c.Query(
          "SELECT table_name, column_name, column_type, column_key, extra FROM "
          "information_schema.columns WHERE table_schema = DATABASE() ORDER BY table_name, "
          "ordinal_position",
          {}, [&](const Row& r) {
            // The first column of a table creates its empty line; later ones are appended after a
            // comma, in the order of their position in the table. Key and extra are added only
            // when they are not empty, which gives for example "id int(10) unsigned PRI
            // auto_increment".
            std::string& line = shape[std::string(r.Text(0))];
            line += (line.empty() ? "" : ", ") + std::string(r.Text(1)) + " " +
                    std::string(r.Text(2)) +
                    (r.Text(3).empty() ? "" : " " + std::string(r.Text(3))) +
                    (r.Text(4).empty() ? "" : " " + std::string(r.Text(4)));
          });
      // This runs after the column query so that the indexes end up behind the finished column
      // list. An index over several columns adds one entry for each, as in "lesson(day) |
      // lesson(period)". Primary keys are left out because the columns already show them as PRI.
      c.Query(
          "SELECT table_name, index_name, column_name FROM information_schema.statistics WHERE "
          "table_schema = DATABASE() AND index_name <> 'PRIMARY'",
          {}, [&](const Row& r) {
            shape[std::string(r.Text(0))] +=
                " | " + std::string(r.Text(1)) + "(" + std::string(r.Text(2)) + ")";
          });
    });
    return shape;
  }

  void Exec(const std::string& sql) { orm::currDB.Exec(sql); }

  std::uint64_t Count(const std::string& table) {
    std::uint64_t n = 0;
    orm::currDB.WithConnection([&](lib::sql::Connection& c) {
      // COUNT(*) returns exactly one row even for an empty table, so the callback sets n once.
      c.Query("SELECT COUNT(*) FROM `" + table + "`", {}, [&](const Row& r) { n = r.Unsigned(0); });
    });
    return n;
  }
};

// MUL on deleted_at comes from the index that the migration adds to each entity table, so these
// lines also depend on that index being there.
const std::string kModel =
    "id int(10) unsigned PRI auto_increment, created_at timestamp, updated_at timestamp, "
    "deleted_at timestamp MUL";
// This is built from kModel during static initialization, so it must stay below it in the file.
const std::string kPerson = kModel +
                            ", name varchar(255), surname varchar(255), username varchar(255), "
                            "password varchar(255), email varchar(255), telephone_number "
                            "varchar(255)";

// For "classes" this gives " | idx_classes_deleted_at(deleted_at)", the form in which Shape
// appends an index to its table's line.
std::string Indexed(const std::string& table) {
  return " | idx_" + table + "_deleted_at(deleted_at)";
}

}  // namespace

TEST_F(MigrateTest, CreatesExactlyTheSchemaAndASecondRunChangesNothing) {
  orm::Migrate(orm::currDB);
  const std::map<std::string, std::string> expected = {
      {"activities",
       kModel +
           ", name varchar(255), class_id int(10) unsigned, teacher_id int(10) "
           "unsigned, subject_id int(10) unsigned, hours int(11), lessons varchar(255), "
           "shared_group int(10) unsigned" +
           Indexed("activities")},
      {"administratives", kPerson + ", role int(11)" + Indexed("administratives")},
      {"calendar_feeds",
       "kind varchar(16) PRI, owner_id int(10) unsigned PRI, digest char(64) UNI, created "
       "timestamp | digest(digest)"},
      {"classes", kModel +
                      ", name varchar(255), coordinator_id int(10) unsigned, minuter_id int(10) "
                      "unsigned" +
                      Indexed("classes")},
      {"cover_absences",
       "day char(10) PRI, teacher_id int(10) unsigned PRI, period int(11) PRI, teacher "
       "varchar(255)"},
      {"covers",
       "id int(10) unsigned PRI auto_increment, timetable_id int(10) unsigned, day char(10) MUL, "
       "period int(11), starts char(5), ends char(5), activity_id int(10) unsigned, class_id "
       "int(10) unsigned, class varchar(255), subject_id int(10) unsigned, subject varchar(255), "
       "absent_id int(10) unsigned, absent varchar(255), covering_id int(10) unsigned MUL, "
       "covering varchar(255), created timestamp | lesson(day) | lesson(period) | "
       "lesson(activity_id) | by_teacher(covering_id) | by_teacher(day) | by_teacher(period)"},
      {"department_teachers",
       "department_id int(10) unsigned PRI, teacher_id int(10) unsigned PRI"},
      {"departments", kModel + ", name varchar(255)" + Indexed("departments")},
      {"directors", kPerson + Indexed("directors")},
      {"generation_lock", "id tinyint(3) unsigned PRI, owner varchar(128), heartbeat timestamp(3)"},
      {"issues", kModel +
                     ", description varchar(255), type int(10) unsigned, reported tinyint(1), "
                     "teacher_id int(10) unsigned, record_id int(10) unsigned" +
                     Indexed("issues")},
      {"school_holidays",
       "id int(10) unsigned PRI auto_increment, first_day char(10), last_day char(10), name "
       "varchar(255)"},
      {"school_year",
       "id tinyint(3) unsigned PRI, first_day char(10), last_day char(10), time_zone "
       "varchar(64)"},
      {"schools", kModel + ", name varchar(255), address varchar(255), domain varchar(255)" +
                      Indexed("schools")},
      {"students", kPerson + Indexed("students")},
      {"subjects", kModel +
                       ", name varchar(255), department_id int(10) unsigned, teacher_id int(10) "
                       "unsigned" +
                       Indexed("subjects")},
      {"teacher_classes", "teacher_id int(10) unsigned PRI, class_id int(10) unsigned PRI"},
      {"teacher_subjects", "subject_id int(10) unsigned PRI, teacher_id int(10) unsigned PRI"},
      {"teacher_unavailable",
       "teacher_id int(10) unsigned PRI, day int(11) PRI, period int(11) PRI"},
      {"teachers", kPerson +
                       ", hours int(11), curr_hours int(11), the_boss_id int(10) unsigned, "
                       "max_days int(11)" +
                       Indexed("teachers")},
      {"the_bosses", kPerson + Indexed("the_bosses")},
      {"timetable_files",
       "timetable_id int(10) unsigned PRI, name varchar(255) PRI, content longblob"},
      {"timetable_lessons",
       "timetable_id int(10) unsigned PRI, lesson int(11) PRI, activity_id int(10) unsigned PRI, "
       "teacher_id int(10) unsigned, class_id int(10) unsigned, subject_id int(10) unsigned, "
       "teacher varchar(255), class varchar(255), subject varchar(255), day int(11), period "
       "int(11), length int(11), locked tinyint(1)"},
      {"timetable_rules",
       "name varchar(64) PRI, weight int(11), min_value int(11), max_value int(11)"},
      {"timetables",
       "id int(10) unsigned PRI auto_increment, started timestamp, finished timestamp, state "
       "varchar(16), message text, seconds double, owner varchar(128), week text, left_out "
       "mediumtext, fet_input longtext, fet_lines mediumtext, parent_id int(10) unsigned UNI, "
       "change_note text | one_child(parent_id)"},
      {"week_periods", "period int(11) PRI, starts char(5), ends char(5)"},
      {"week_settings",
       "id tinyint(3) unsigned PRI, days int(11), time_limit int(11), imported tinyint(1)"},
  };
  // The whole maps are compared, so a table or column too many fails the test just as a missing
  // one does.
  EXPECT_EQ(Shape(), expected);
  // The migration also fills some of the week's tables with first rows; these counts are the
  // starting point for the second run below.
  EXPECT_EQ(Count("week_periods"), 6u);
  EXPECT_EQ(Count("timetable_rules"), 5u);
  EXPECT_EQ(Count("generation_lock"), 1u);
  // A second run keeps the week as it was changed since.
  Exec("DELETE FROM week_periods WHERE period = 5");
  Exec("UPDATE timetable_rules SET weight = 0");
  orm::Migrate(orm::currDB);
  EXPECT_EQ(Shape(), expected);
  // The period deleted above has not come back: the second run leaves five rows where the first
  // had put six.
  EXPECT_EQ(Count("week_periods"), 5u);
  EXPECT_EQ(Count("timetable_rules"), 5u);
}

TEST_F(MigrateTest, AddsBackOnlyWhatIsMissing) {
  orm::Migrate(orm::currDB);
  // This row shows later that the table was altered in place; a table dropped and created anew
  // would be empty.
  Exec("INSERT INTO classes (name) VALUES ('1A')");
  // Three kinds of damage are done, one for each check the migration makes on an existing
  // database: a column, an index and a join table.
  Exec("ALTER TABLE classes DROP COLUMN minuter_id");
  Exec("DROP INDEX idx_teachers_deleted_at ON teachers");
  Exec("DROP TABLE teacher_classes");
  orm::Migrate(orm::currDB);
  auto shape = Shape();
  // A column that is added back goes to the end of the table, so the line is searched for it
  // instead of being compared as a whole.
  EXPECT_NE(shape["classes"].find("minuter_id int(10) unsigned"), std::string::npos);
  EXPECT_NE(shape["teachers"].find("idx_teachers_deleted_at"), std::string::npos);
  // The join table was created anew in one statement, so its line can be compared in full.
  EXPECT_EQ(shape["teacher_classes"],
            "teacher_id int(10) unsigned PRI, class_id int(10) unsigned PRI");
  EXPECT_EQ(Count("classes"), 1u);
}

TEST_F(MigrateTest, FirstFailureStopsTheMigration) {
  // The migration handles schools first and subjects second. This table has only its id, so the
  // run has columns to add before it meets the view.
  Exec("CREATE TABLE schools (id int unsigned PRIMARY KEY)");
  // The view passes the existence check and shows only the column id, which sends the migration
  // into adding the missing columns.
  Exec("CREATE VIEW subjects AS SELECT 1 AS id");  // ALTER TABLE on a view fails
  EXPECT_THROW(orm::Migrate(orm::currDB), lib::Error);
  auto shape = Shape();
  EXPECT_NE(shape["schools"].find("domain"), std::string::npos);  // done before the failure stays
  // Teachers come third in the list, right after the failing subjects.
  EXPECT_EQ(shape.count("teachers"), 0u);                         // nothing after it ran
}

TEST_F(MigrateTest, ResetDropsEntityTablesAndEmptiesJoinTables) {
  orm::Reset();  // on an empty database every statement fails, silently
  orm::Migrate(orm::currDB);
  Exec("INSERT INTO teachers (name) VALUES ('Ada')");
  // The join tables have no foreign keys, so this pair can be stored although no class with id 1
  // exists.
  Exec("INSERT INTO teacher_classes VALUES (1, 1)");
  Exec("INSERT INTO teacher_subjects VALUES (1, 1)");
  orm::Reset();
  auto shape = Shape();
  // Only the three join tables are left, which shows that the week and calendar tables are dropped
  // along with those of the entities.
  EXPECT_EQ(shape.size(), 3u);
  EXPECT_TRUE(shape.count("teacher_classes") && shape.count("teacher_subjects") &&
              shape.count("department_teachers"));
  EXPECT_EQ(Count("teacher_classes"), 0u);
  EXPECT_EQ(Count("teacher_subjects"), 0u);
}
