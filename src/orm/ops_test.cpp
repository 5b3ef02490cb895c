// The persistence operations on the real database: hook order and transaction scope (on a record
// kind of the test's own with every hook), soft delete, conditions, links, preloads and faults.
#include <gtest/gtest.h>

#include "support/database.h"

#include <functional>

#include "orm/internal/mapper_impl.h"
#include "orm/migrate.h"

using lib::sql::Connection;
using lib::sql::Row;
using orm::Class;
using orm::DB;
using orm::Teacher;

// A record kind with every hook; each hook notes its name, and the one named in `fail_in` first
// writes through its hook handle and then fails.
struct Probe : orm::Model {
  // The table's name column and the Classes relation below go with these two members, which are
  // also the ones described to the mapper.
  std::string Name;
  std::vector<orm::Class> Classes;

  // The members from here on are static because operations and hooks create further Probe objects,
  // and all of them must report to one place. They outlive a test, so the fixture resets the call
  // list, the failure name and the callback.
  static inline std::vector<std::string> calls;
  static inline std::string fail_in;
  static inline bool saw_own_row = false;
  // Called in every hook before any failure is raised. It may capture a test's local variables by
  // reference, so it must be cleared before those go out of scope.
  static inline std::function<void(std::string_view hook, const DB& h)> during;

  // The call is recorded before anything can throw, so the list includes the hook that failed.
  void Note(const char* hook, const DB& h) {
    calls.push_back(hook);
    EXPECT_TRUE(h.InTransaction()) << hook;
    if (during) during(hook, h);
    // An empty fail_in matches no hook name, so by default every hook succeeds.
    if (fail_in != hook) return;
    orm::Class side;
    side.Name = "written by the hook";
    h.Create(side);
    // Before the insert the record has no ID, and linking it would throw an error of its own in
    // place of the one expected below. The link is therefore written only by hooks that run on a
    // stored record.
    if (ID != 0) h.AppendLink(*this, "Classes", side);
    throw lib::Error(std::string(hook) + " failed");
  }
  void BeforeSave(const DB& h) { Note("BeforeSave", h); }
  void BeforeCreate(const DB& h) { Note("BeforeCreate", h); }
  void AfterCreate(const DB& h) {
    // The hook handle sees the row its operation has just written; nobody else does yet.
    Probe mine;
    h.First(mine, ID);
    std::vector<Probe> outside;
    // This read goes through the shared handle and not the hook's, so it needs a second connection
    // while the operation holds the first. A list is used because finding nothing then leaves it
    // empty, while a single record would throw.
    orm::currDB.Find(outside, ID);
    saw_own_row = mine.Name == Name && outside.empty();
    Note("AfterCreate", h);
  }
  void BeforeUpdate(const DB& h) { Note("BeforeUpdate", h); }
  void AfterUpdate(const DB& h) { Note("AfterUpdate", h); }
  void AfterSave(const DB& h) { Note("AfterSave", h); }
  void BeforeDelete(const DB& h) { Note("BeforeDelete", h); }
  void AfterDelete(const DB& h) { Note("AfterDelete", h); }
};
// Only the members listed here are described, so the static bookkeeping takes no part in the
// mapping.
BOOST_DESCRIBE_STRUCT(Probe, (orm::Model), (Name, Classes))

template <>
struct orm::Entity<Probe> {
  static constexpr std::string_view name = "Probe";
  static constexpr std::string_view table = "probes";
  // The relation gives the owner's key column, the join table and the target's key column; they
  // must match the tables that the fixture creates by hand.
  static constexpr Relation relations[] = {
      {"Classes", RelationKind::ManyToMany, "probe_id", "probe_classes", "class_id"}};
};

namespace {

// Each test starts with the migrated schema plus the two tables for Probe, which is not among the
// entities that the migration knows.
class OpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DB();
    options_ = test_support::DatabaseForThisTest("orm_ops");
    // The pool needs more than one connection, because the AfterCreate hook reads through this
    // handle while a transaction is open on another connection.
    orm::currDB = DB(std::make_shared<lib::sql::Pool>(options_, 4));
    orm::Migrate(orm::currDB);
    orm::currDB.Exec(
        "CREATE TABLE probes (id int unsigned AUTO_INCREMENT PRIMARY KEY, created_at timestamp "
        "NULL, updated_at timestamp NULL, deleted_at timestamp NULL, name varchar(255))");
    orm::currDB.Exec(
        "CREATE TABLE probe_classes (probe_id int unsigned, class_id int unsigned, PRIMARY KEY "
        "(probe_id, class_id))");
    Probe::calls.clear();
    Probe::fail_in.clear();
    Probe::during = nullptr;
  }
  // Clears the callback even when a test stops early on a failed assertion, so that no reference
  // to its locals is left behind.
  void TearDown() override { Probe::during = nullptr; }

  // Takes any query whose first column is a number; with no row the result is 0.
  static std::uint64_t Count(const std::string& sql) {
    std::uint64_t n = 0;
    orm::currDB.WithConnection(
        [&](Connection& c) { c.Query(sql, {}, [&](const Row& r) { n = r.Unsigned(0); }); });
    return n;
  }

  // Everything a failed sequence must leave as it found it.
  static std::string Snapshot() {
    std::string out;
    orm::currDB.WithConnection([&](Connection& c) {
      // The deletion time is reduced to whether it is set, and updated_at is left out, so the text
      // shows changes of names, links and deletion state. The ordering makes two snapshots
      // comparable as strings.
      for (const char* sql :
           {"SELECT CONCAT_WS('|', id, name, deleted_at IS NULL) FROM probes ORDER BY id",
            "SELECT CONCAT_WS('|', id, name) FROM classes ORDER BY id",
            "SELECT CONCAT_WS('|', probe_id, class_id) FROM probe_classes ORDER BY 1"}) {
        c.Query(sql, {}, [&](const Row& r) { out += std::string(r.Text(0)) + ";"; });
        out += "\n";
      }
    });
    return out;
  }

  // The returned record carries the ID assigned by the insert, so tests can link or look it up at
  // once.
  static Class NewClass(const std::string& name) {
    Class c;
    c.Name = name;
    orm::currDB.Create(c);
    return c;
  }

  lib::sql::Options options_;
};

using Calls = std::vector<std::string>;

TEST_F(OpsTest, HooksRunInOrderInsideTheOperationsTransaction) {
  Probe p;
  p.Name = "first";
  orm::currDB.Create(p);
  EXPECT_EQ(Probe::calls, (Calls{"BeforeSave", "BeforeCreate", "AfterCreate", "AfterSave"}));
  // The flag was set inside AfterCreate, when the row was visible through the hook's handle but
  // not yet through the shared one.
  EXPECT_TRUE(Probe::saw_own_row);
  EXPECT_NE(p.ID, 0u);

  Probe::calls.clear();
  p.Name = "second";
  orm::currDB.Save(p);
  EXPECT_EQ(Probe::calls, (Calls{"BeforeSave", "BeforeUpdate", "AfterUpdate", "AfterSave"}));

  Probe::calls.clear();
  // Writing a single column runs the same four hooks as a full save of an existing record.
  orm::currDB.Update(p, &Probe::Name, "third");
  EXPECT_EQ(Probe::calls, (Calls{"BeforeSave", "BeforeUpdate", "AfterUpdate", "AfterSave"}));

  Probe::calls.clear();
  orm::currDB.Delete(p);
  EXPECT_EQ(Probe::calls, (Calls{"BeforeDelete", "AfterDelete"}));

  Probe::calls.clear();
  Probe fresh;
  orm::currDB.Save(fresh);  // ID 0: a create
  EXPECT_EQ(Probe::calls, (Calls{"BeforeSave", "BeforeCreate", "AfterCreate", "AfterSave"}));
}

TEST_F(OpsTest, AFailingHookRollsBackTheWholeSequenceWithWhatTheHooksWrote) {
  Probe stored;
  stored.Name = "stored";
  orm::currDB.Create(stored);
  // Taken after the stored record is in place, so each case below is compared with a database that
  // already has a row to update or delete.
  const std::string before = Snapshot();

  struct Case {
    const char* operation;
    const char* hook;
  };
  // Create, save and delete are each failed in every one of their hooks. In the hooks after an
  // insert, and in those on the stored record, the hook also writes a link, so the join table is
  // part of the rollback too.
  const Case cases[] = {
      {"create", "BeforeSave"},   {"create", "BeforeCreate"}, {"create", "AfterCreate"},
      {"create", "AfterSave"},    {"save", "BeforeSave"},     {"save", "BeforeUpdate"},
      {"save", "AfterUpdate"},    {"save", "AfterSave"},      {"update", "AfterSave"},
      {"delete", "BeforeDelete"}, {"delete", "AfterDelete"},
  };
  for (const Case& c : cases) {
    Probe::fail_in = c.hook;
    Probe p;
    if (std::string(c.operation) == "create") {
      p.Name = "new";
      EXPECT_THROW(orm::currDB.Create(p), lib::Error);
    } else {
      // The record is read again for each case. The earlier cases were rolled back, so it always
      // starts as "stored".
      orm::currDB.First(p, stored.ID);
      p.Name = "changed";
      std::string op = c.operation;
      try {
        if (op == "save") orm::currDB.Save(p);
        if (op == "update") orm::currDB.Update(p, &Probe::Name, "changed");
        if (op == "delete") orm::currDB.Delete(p);
        // Reached only when the operation did not throw, since a recorded test failure is not
        // itself an lib::Error.
        ADD_FAILURE() << c.operation << " went through";
      } catch (const lib::Error& e) {
        // The exact text proves that the hook's own error came through, and not one from the class
        // or link it wrote just before.
        EXPECT_EQ(std::string(e.what()), std::string(c.hook) + " failed");
      }
    }
    EXPECT_EQ(Snapshot(), before) << c.operation << " failing in " << c.hook;
    // Cleared for the next round, which reads the stored record before it names its own hook only
    // after this reset.
    Probe::fail_in.clear();
  }
}

TEST_F(OpsTest, SoftDeletedRowsStayInTheTableAndEveryReadSkipsThem) {
  Class gone = NewClass("gone");
  Class kept = NewClass("kept");
  Teacher t;
  orm::currDB.Create(t);
  orm::currDB.AppendLink(t, "Classes", gone);
  orm::currDB.AppendLink(t, "Classes", kept);
  orm::currDB.Delete(gone);

  // Delete also marks the record in memory, not just its row.
  EXPECT_TRUE(gone.DeletedAt.has_value());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM classes WHERE deleted_at IS NOT NULL"), 1u);
  Class probe;
  EXPECT_THROW(orm::currDB.First(probe, gone.ID), orm::RecordNotFound);
  // Reading into a single record throws when nothing matches, here because the only match is
  // soft-deleted.
  EXPECT_THROW(orm::currDB.Where("name = ?", "gone").Find(probe), orm::RecordNotFound);

  std::vector<Class> classes;
  orm::currDB.Find(classes);
  ASSERT_EQ(classes.size(), 1u);
  EXPECT_EQ(classes[0].Name, "kept");
  // The list still holds a class from the read above; the size of 1 afterwards shows that the read
  // replaces its content.
  orm::currDB.Related(t, classes, "Classes");
  ASSERT_EQ(classes.size(), 1u);
  EXPECT_EQ(classes[0].Name, "kept");
  std::vector<Teacher> teachers;
  orm::currDB.Preload("Classes").Find(teachers);
  ASSERT_EQ(teachers.size(), 1u);
  ASSERT_EQ(teachers[0].Classes.size(), 1u);
  EXPECT_EQ(teachers[0].Classes[0].Name, "kept");
  // The stale join row stays; reads through the join hide it.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM teacher_classes"), 2u);

  // An update finds no live row; the re-create then meets the kept id.
  gone.Name = "back";
  // The insert that follows the empty update uses the same primary key as the soft-deleted row, so
  // the server refuses it as a duplicate.
  EXPECT_THROW(orm::currDB.Save(gone), lib::sql::DBError);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM classes WHERE name = 'back'"), 0u);
}

TEST_F(OpsTest, DeleteOfARecordWithoutIdDeletesTheRowsThatMeetTheConditions) {
  // Three of the four issues belong to teacher 1 and one to teacher 2, so deleting by teacher 1
  // must leave exactly one live row.
  for (auto [type, teacher] : {std::pair{7, 1}, {7, 1}, {3, 1}, {7, 2}}) {
    orm::Issue i;
    i.Type = type;
    i.TeacherID = teacher;
    orm::currDB.Create(i);
  }
  // Its ID stays 0, so only the handle's conditions choose the rows.
  orm::Issue none;
  orm::currDB.Where("teacher_id = ?", 1).Delete(none);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM issues WHERE deleted_at IS NULL"), 1u);
  // With no condition at all it refuses instead of deleting the whole table.
  EXPECT_THROW(orm::currDB.Delete(none), lib::Error);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM issues WHERE deleted_at IS NULL"), 1u);
}

TEST_F(OpsTest, FindIntoOneRecordKeepsTheLastRowFirstTheLowestId) {
  Class a = NewClass("twin");
  Class b = NewClass("twin");
  // Gives the two twins different values outside their ids, so the check on CoordinatorID shows
  // that the other columns come from the same row as the ID.
  orm::currDB.Exec("UPDATE classes SET coordinator_id = id");
  Class found;
  orm::currDB.Where("name = ?", "twin").Find(found);
  // No order is asked for; the server returns these two in id order.
  EXPECT_EQ(found.ID, b.ID);
  EXPECT_EQ(found.CoordinatorID, b.ID);
  Class first;
  orm::currDB.Where("name = ?", "twin").First(first);
  EXPECT_EQ(first.ID, a.ID);

  Class none;
  EXPECT_THROW(orm::currDB.Where("name = ?", "nobody").Find(none), orm::RecordNotFound);
  // The list starts with an element in it to show that a search without a match empties it, and
  // does so without throwing.
  std::vector<Class> empty{a};
  orm::currDB.Where("name = ?", "nobody").Find(empty);
  EXPECT_TRUE(empty.empty());
}

TEST_F(OpsTest, IdConditionsAsNumberOrTextAndFragmentsWithBoundValues) {
  Class seven;
  // An ID set before the insert is kept instead of being replaced by a generated one.
  seven.ID = 7;
  // The quote would end a string literal if the name were pasted into the statement. As a bound
  // value it is stored and compared unchanged.
  seven.Name = "O'Brien'); DROP TABLE classes; --";
  orm::currDB.Create(seven);
  EXPECT_EQ(seven.ID, 7u);

  // Leading zeros and surrounding white space are accepted. Signs, decimals, letters, an empty
  // text and a number too large for an id are not; they count as no match and not as some other
  // error.
  const std::pair<const char*, bool> texts[] = {
      {"7", true},   {"007", true},  {" 7\t", true},
      {"7a", false}, {"", false},    {"-7", false},
      {"+7", false}, {"7.0", false}, {"99999999999999999999999", false},
  };
  for (auto [text, found] : texts) {
    // A new record is needed in each round, because an ID left over from the last read would
    // itself restrict the next one.
    Class c;
    if (found) {
      orm::currDB.First(c, text);
      EXPECT_EQ(c.ID, 7u) << text;
    } else {
      EXPECT_THROW(orm::currDB.First(c, text), orm::RecordNotFound) << text;
    }
  }
  Class c;
  orm::currDB.First(c, 7);
  orm::currDB.Where("name = ? AND id = ?", seven.Name, "7").First(c);
  EXPECT_EQ(c.Name, seven.Name);
  EXPECT_THROW(orm::currDB.First(c, std::uint64_t{8}), orm::RecordNotFound);
  // The record's own ID restricts the read too.
  Class other = NewClass("other");
  Class by_id;
  by_id.ID = other.ID;
  orm::currDB.First(by_id);
  EXPECT_EQ(by_id.Name, "other");
}

TEST_F(OpsTest, LinksInJoinTablesAndHasManyLists) {
  Teacher t;
  orm::currDB.Create(t);
  Class c = NewClass("1A");
  orm::currDB.AppendLink(t, "Classes", c);
  orm::currDB.AppendLink(t, "Classes", c);
  // The primary key of the join table covers both columns, so the second append stores nothing new
  // and still succeeds.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM teacher_classes"), 1u);
  EXPECT_EQ(t.Classes.size(), 2u);  // the in-memory list gets the target each time
  // Conditions of a read through the join may name the join table's columns.
  std::vector<Class> linked;
  // The condition names teacher_id, which is a column of the join table and not of classes. One
  // value is bound as text, the other as a number.
  orm::currDB.Where("class_id = ? and teacher_id = ?", std::to_string(c.ID), t.ID)
      .Related(t, linked, "Classes");
  ASSERT_EQ(linked.size(), 1u);
  EXPECT_EQ(linked[0].Name, "1A");

  Class fresh;
  fresh.Name = "new";
  orm::currDB.AppendLink(t, "Classes", fresh);  // a new target is saved first
  EXPECT_NE(fresh.ID, 0u);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM teacher_classes"), 2u);

  orm::currDB.DeleteLink(t, "Classes", c);
  orm::currDB.DeleteLink(t, "Classes", c);  // an absent link is no failure
  EXPECT_EQ(Count("SELECT COUNT(*) FROM teacher_classes"), 1u);
  // Removing a link takes away the join row only; both classes are still live.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM classes WHERE deleted_at IS NULL"), 2u);

  Teacher unsaved;
  // The plus sign turns each lambda into a plain function pointer, which gives the two the one
  // common type that the list needs.
  for (auto f : {+[](Teacher&o, Class&x) { orm::currDB.AppendLink(o, "Classes", x); },
                 +[](Teacher&o, Class&x) { orm::currDB.DeleteLink(o, "Classes", x); }}) {
    try {
      f(unsaved, c);
      ADD_FAILURE() << "a link on a record without ID went through";
    } catch (const lib::Error& e) {
      EXPECT_STREQ(e.what(), "primary key can't be nil");
    }
  }

  // Has-many: the element is saved with its foreign key, with its own hooks.
  orm::TheBoss boss;
  orm::currDB.Create(boss);
  Teacher member;
  member.Name = "Ada";
  member.Surname = "Lovelace";
  orm::currDB.AppendLink(boss, "Teachers", member);
  // Appending to a has-many list sets the foreign key on the element and saves it; there is no
  // join row.
  EXPECT_EQ(member.TheBossId, boss.ID);
  EXPECT_NE(member.ID, 0u);
  Teacher stored;
  orm::currDB.First(stored, member.ID);
  EXPECT_EQ(stored.TheBossId, boss.ID);
  // The username was never set here: it comes from the teacher's own hooks, made of name and
  // surname in lower case.
  EXPECT_EQ(stored.Username, "ada.lovelace");
  orm::currDB.DeleteLink(boss, "Teachers", member);
  orm::currDB.First(stored, member.ID);
  // Removing the element sets its foreign key to 0. The read above still finds the teacher, so the
  // row itself stays.
  EXPECT_EQ(stored.TheBossId, 0u);

  EXPECT_THROW(orm::currDB.AppendLink(t, "Nothing", c), lib::Error);
}

TEST_F(OpsTest, SaveUpdatesOrReadsBackOrRecreatesUnderTheSameId) {
  Class c = NewClass("1A");
  c.Name = "1B";
  orm::currDB.Save(c);
  Class stored;
  orm::currDB.First(stored, c.ID);
  EXPECT_EQ(stored.Name, "1B");

  // The condition keeps the update off the row: the stored row is read back into the record.
  c.Name = "lost";
  // The row with this ID has the name "1B", so the added condition matches nothing, and the save
  // must tell this case from a row that no longer exists.
  orm::currDB.Where("name = ?", "elsewhere").Save(c);
  EXPECT_EQ(c.Name, "1B");

  // A row that is gone altogether is created again with the record's ID.
  orm::currDB.Exec("DELETE FROM classes");
  c.Name = "again";
  orm::currDB.Save(c);
  orm::currDB.First(stored, c.ID);
  EXPECT_EQ(stored.Name, "again");

  // Update one column writes that column and updated_at only.
  orm::currDB.Exec("UPDATE classes SET name = 'from elsewhere'");
  orm::currDB.Update(c, &Class::MinuterID, 5u);
  orm::currDB.First(stored, c.ID);
  EXPECT_EQ(stored.MinuterID, 5u);
  EXPECT_EQ(stored.Name, "from elsewhere");
}

TEST_F(OpsTest, AssociationsAreSavedUnlessTheHandleSaysWithout) {
  orm::Issue issue;
  Teacher grace;
  grace.Name = "Grace";
  issue.Teacher = std::make_shared<const Teacher>(grace);
  // A second pointer to the original teacher, kept to see whether saving the issue changes the
  // object that others may hold.
  const orm::One<Teacher> given = issue.Teacher;
  orm::currDB.Create(issue);  // the belongs-to teacher is created first
  // After the save the issue points to a different object, the saved copy with its ID.
  EXPECT_NE(issue.Teacher->ID, 0u);
  EXPECT_EQ(issue.TeacherID, issue.Teacher->ID);
  // The surname is empty, so the name that is built from both parts ends with the dot.
  EXPECT_EQ(issue.Teacher->Username, "grace.");
  EXPECT_EQ(given->ID, 0u) << "a record others may share is saved through a copy";

  Teacher t;
  t.Classes.resize(2);
  t.Classes[0].Name = "1A";
  t.Classes[1].Name = "1B";
  // Only the teacher row is written. The two classes stay unsaved in memory and are picked up by
  // the ordinary save that follows.
  orm::currDB.WithoutAssociations().Create(t);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM classes"), 0u);
  orm::currDB.Save(t);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM classes"), 2u);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM teacher_classes"), 2u);
}

TEST_F(OpsTest, ThousandTeachersWithClassesAndSubjectsLoadInThreeQueries) {
  orm::currDB.WithConnection([](Connection& c) {
    // The seq_ tables are MariaDB's sequence tables, which yield the numbers in their name. Plain
    // SQL fills the tables quickly and runs no hooks.
    c.Execute("INSERT INTO teachers (name, surname) SELECT seq, 'T' FROM seq_1_to_1000");
    c.Execute("INSERT INTO classes (name) SELECT CONCAT('C', seq) FROM seq_1_to_30");
    c.Execute("INSERT INTO subjects (name) SELECT CONCAT('S', seq) FROM seq_1_to_30");
    // Each teacher gets three different classes: teacher 1 gets 3, 4 and 5, since 1 + (1 + 1) % 30
    // is 3.
    c.Execute(
        "INSERT INTO teacher_classes SELECT t.id, 1 + (t.id + k.seq) % 30 FROM teachers t, "
        "seq_1_to_3 k");
    // The steps of ten keep the three subjects of a teacher apart: teacher 1 gets 2, 12 and 22.
    c.Execute(
        "INSERT INTO teacher_subjects SELECT 1 + (t.id + 10 * k.seq) % 30, t.id FROM teachers t, "
        "seq_0_to_2 k");
    // The join rows to class 30 stay, so the preload has to leave them out by itself.
    c.Execute("UPDATE classes SET deleted_at = NOW() WHERE id = 30");
  });
  // With a single connection in the pool, the observer set on it below sees every statement of
  // this handle.
  DB one(std::make_shared<lib::sql::Pool>(options_, 1));
  std::vector<std::string> statements;
  one.WithConnection([&](Connection& c) {
    c.Observe([&](std::string_view sql, lib::sql::Params) { statements.emplace_back(sql); });
  });
  std::vector<Teacher> teachers;
  one.Preload("Classes").Preload("Subjects").Find(teachers);
  // One query reads the teachers and one more reads each preloaded relation, however many teachers
  // there are.
  EXPECT_EQ(statements.size(), 3u);
  ASSERT_EQ(teachers.size(), 1000u);
  std::size_t classes = 0, subjects = 0;
  for (const Teacher& t : teachers) {
    classes += t.Classes.size();
    subjects += t.Subjects.size();
    for (const Class& c : t.Classes) {
      EXPECT_NE(c.ID, 30u);
      EXPECT_EQ(c.Name, "C" + std::to_string(c.ID));
    }
  }
  // Of the 3000 links 99 lead to the deleted class 30, so 2901 are expected. No subject was
  // deleted, so there every link counts.
  EXPECT_EQ(classes, Count("SELECT COUNT(*) FROM teacher_classes WHERE class_id <> 30"));
  EXPECT_EQ(subjects, Count("SELECT COUNT(*) FROM teacher_subjects"));

  // Belongs-to: one query for the subjects of every activity, none for an activity without one.
  orm::currDB.Exec(
      "INSERT INTO activities (teacher_id, subject_id) VALUES (1, 1), (1, 2), (1, 0), (2, 999), "
      "(2, 1)");
  statements.clear();
  std::vector<orm::Activity> activities;
  one.Preload("Subject").Find(activities);
  EXPECT_EQ(statements.size(), 2u);
  ASSERT_EQ(activities.size(), 5u);
  EXPECT_EQ(activities[0].Subject->Name, "S1");
  EXPECT_EQ(activities[1].Subject->Name, "S2");
  // An activity without a subject, or with one that does not exist, gets an empty record and not a
  // null pointer, so it can be read without a check.
  EXPECT_EQ(activities[2].Subject->ID, 0u);
  EXPECT_EQ(activities[3].Subject->ID, 0u);
  // This compares the pointers and not the contents: both activities name subject 1 and share one
  // object.
  EXPECT_EQ(activities[4].Subject, activities[0].Subject) << "one record for every owner of it";
  EXPECT_THROW(one.Preload("Nothing").Find(activities), lib::Error);
}

TEST_F(OpsTest, APreloadOfChosenColumnsReadsThoseAndTheIdOnly) {
  orm::currDB.Exec(
      "INSERT INTO teachers (id, name, surname, email, hours) VALUES (1, 'Ada', 'Byron', "
      "'ada@x', 18), (2, 'Alan', 'Turing', 'alan@x', 12)");
  orm::currDB.Exec("INSERT INTO classes (id, name, coordinator_id) VALUES (1, '1A', 2)");
  orm::currDB.Exec("INSERT INTO teacher_classes VALUES (1, 1), (2, 1)");
  orm::currDB.Exec(
      "INSERT INTO activities (name, teacher_id, class_id, hours) VALUES ('x', 2, 1, 3)");
  // The observer is again set on the only connection of a separate pool, so the statements of the
  // preload can be examined.
  DB one(std::make_shared<lib::sql::Pool>(options_, 1));
  std::vector<std::string> statements;
  one.WithConnection([&](Connection& c) {
    c.Observe([&](std::string_view sql, lib::sql::Params) { statements.emplace_back(sql); });
  });

  std::vector<Class> classes;
  one.Preload("Teachers", {"surname"}).Find(classes);
  ASSERT_EQ(classes.size(), 1u);
  ASSERT_EQ(classes[0].Teachers.size(), 2u);
  for (const Teacher& t : classes[0].Teachers) {
    // The ID is filled although only the surname was asked for.
    EXPECT_EQ(t.Surname, t.ID == 1 ? "Byron" : "Turing");
    EXPECT_EQ(t.Name, "") << "not chosen";
    EXPECT_EQ(t.Hours, 0);
  }
  ASSERT_FALSE(statements.empty());
  // The last statement is the one for the preload. Looking at its text shows that the other
  // columns are not even fetched, which empty fields alone would not prove.
  EXPECT_EQ(statements.back().find("email"), std::string::npos) << statements.back();

  std::vector<orm::Activity> activities;
  one.Preload("Teacher", {"name", "surname"}).Find(activities);
  ASSERT_EQ(activities.size(), 1u);
  EXPECT_EQ(activities[0].Teacher->ID, 2u);
  EXPECT_EQ(activities[0].Teacher->Name + " " + activities[0].Teacher->Surname, "Alan Turing");
  // The stored value is 12; the 0 is the default of a column that was not read.
  EXPECT_EQ(activities[0].Teacher->Hours, 0);

  std::vector<Teacher> teachers;
  one.Preload("Activities", {"hours"}).Find(teachers);
  ASSERT_EQ(teachers.size(), 2u);
  // Activity rows can be matched to their teachers only by teacher_id, so that column has to be
  // read although it was not chosen. Index 1 is the teacher with id 2.
  ASSERT_EQ(teachers[1].Activities.size(), 1u) << "the owner's key is read for the has-many";
  EXPECT_EQ(teachers[1].Activities[0].Hours, 3);
  EXPECT_EQ(teachers[1].Activities[0].Name, "");

  EXPECT_THROW(one.Preload("Teachers", {"nothing"}).Find(classes), lib::Error);
}

TEST_F(OpsTest, AValueTheDatabaseRefusesFailsTheOperationAndLeavesNothing) {
  const std::string before = Snapshot();
  Probe p;
  // One character more than the varchar(255) column takes.
  p.Name = std::string(256, 'x');
  try {
    orm::currDB.Create(p);
    ADD_FAILURE() << "a name too long for its column was stored";
  } catch (const lib::sql::DBError& e) {
    EXPECT_NE(std::string(e.what()).find("too long"), std::string::npos) << e.what();
  }
  // The hooks ran and wrote nothing of their own; the refused row is not there either.
  EXPECT_EQ(Snapshot(), before);
  // The list ends before AfterCreate, so the error came from the insert itself.
  EXPECT_EQ(Probe::calls, (std::vector<std::string>{"BeforeSave", "BeforeCreate"}));
  Class c = NewClass("1A");
  Teacher t;
  // This class is already stored, so the teacher can be linked to it before the second class
  // fails. That leaves both a teacher row and a join row to be rolled back.
  t.Classes.push_back(c);
  t.Classes.push_back(Class{});
  t.Classes[1].Name = std::string(300, 'y');  // fails after the teacher row and the first link
  EXPECT_THROW(orm::currDB.Create(t), lib::sql::DBError);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM teachers"), 0u);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM teacher_classes"), 0u);

  // The year 2100 lies past January 2038, where the range of a 32-bit timestamp ends.
  c.DeletedAt = std::chrono::sys_days{std::chrono::year{2100} / 1 / 1};
  try {
    orm::currDB.Save(c);
    ADD_FAILURE() << "a time outside the column's range was stored";
  } catch (const lib::sql::DBError& e) {
    EXPECT_NE(std::string(e.what()).find("Incorrect datetime value"), std::string::npos)
        << e.what();
  }
  Class stored;
  // The read skips soft-deleted rows, so finding the class also shows that the refused deletion
  // time was not stored.
  orm::currDB.First(stored, c.ID);
  EXPECT_EQ(stored.Name, "1A");
}

TEST_F(OpsTest, ALostConnectionFailsItsOperationAndTheNextGetsAFreshOne) {
  // A pool of one leaves no other connection to fall back on, so the later read works only if the
  // broken one is replaced.
  DB one(std::make_shared<lib::sql::Pool>(options_, 1));
  Probe p;
  p.Name = "stored";
  one.Create(p);
  const std::string before = Snapshot();

  // The KILL has to come from a connection outside the pool, as the pool's only one is busy with
  // the save.
  Connection admin(options_);
  std::uint64_t killed = 0;
  Probe::during = [&](std::string_view hook, const DB& h) {
    // At this point the row has been updated but the transaction is not committed, so the server
    // must undo a real change.
    if (hook != "AfterUpdate") return;
    // The hook's handle works on the transaction's own connection, so the id read here is that of
    // the connection to be killed.
    h.WithConnection([&](Connection& c) {
      c.Query("SELECT CONNECTION_ID()", {}, [&](const Row& r) { killed = r.Unsigned(0); });
    });
    admin.Execute("KILL " + std::to_string(killed));
  };
  p.Name = "changed";
  EXPECT_THROW(one.Save(p), lib::sql::DBError);
  // The callback refers to local variables and must not run for any later operation.
  Probe::during = nullptr;
  // The snapshot reads through the shared handle, whose pool is separate and was not touched by
  // the KILL.
  EXPECT_EQ(Snapshot(), before);

  // The pool holds one connection: the broken one was replaced.
  Probe stored;
  one.First(stored, p.ID);
  EXPECT_EQ(stored.Name, "stored");
  std::uint64_t now = 0;
  one.WithConnection([&](Connection& c) {
    c.Query("SELECT CONNECTION_ID()", {}, [&](const Row& r) { now = r.Unsigned(0); });
  });
  // A different connection id proves that the read above was served by a new connection.
  EXPECT_NE(now, killed);
}

}  // namespace
