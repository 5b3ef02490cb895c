// The activity rules on the real database: for each kind of create, save and delete, the
// teachers' hours and their teacher_classes / teacher_subjects rows afterwards.
#include <gtest/gtest.h>

#include "support/database.h"
#include "support/model.h"

#include <map>

#include "orm/migrate.h"

using lib::sql::Connection;
using lib::sql::Row;
using orm::Activity;

namespace {

// Gives each test teachers A and B, classes C1 and C2 and subjects S1 and S2, and renders the
// resulting links and hours as one line of text. teachers_ and ids_ lead from a name to its id,
// labels_ from an id back to the name.
class ActivityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DB();
    test_support::UseFreshModel("orm_activity");
    for (const char* name : {"A", "B"}) {
      orm::Teacher t;
      t.Name = name;
      orm::currDB.Create(t);
      teachers_[name] = t.ID;
      // Ids of different tables can coincide, so the key starts with a letter for the table:
      // teacher 1 is "t1", class 1 is "c1".
      labels_["t" + std::to_string(t.ID)] = name;
    }
    for (const char* name : {"C1", "C2"}) {
      orm::Class c;
      c.Name = name;
      orm::currDB.Create(c);
      ids_[name] = c.ID;
      labels_["c" + std::to_string(c.ID)] = name;
    }
    for (const char* name : {"S1", "S2"}) {
      orm::Subject s;
      s.Name = name;
      orm::currDB.Create(s);
      ids_[name] = s.ID;
      labels_["s" + std::to_string(s.ID)] = name;
    }
  }

  // at() throws on a misspelt name, where operator[] would yield id 0, which means no teacher.
  std::uint64_t T(const char* name) { return teachers_.at(name); }
  std::uint64_t Id(const char* name) { return ids_.at(name); }

  // "A:C1,S1 B:C2 hours A=3 B=0": each teacher's linked classes and subjects, then the stored
  // hours.
  std::string State() {
    // Keyed by label, so A comes before B. Classes precede subjects because their query runs
    // first, and a teacher without links has no entry.
    std::map<std::string, std::vector<std::string>> links;
    std::string hours;
    orm::currDB.WithConnection([&](Connection& c) {
      c.Query("SELECT teacher_id, class_id FROM teacher_classes ORDER BY 1, 2", {},
              [&](const Row& r) {
                links[Label("t", r.Unsigned(0))].push_back(Label("c", r.Unsigned(1)));
              });
      c.Query("SELECT teacher_id, subject_id FROM teacher_subjects ORDER BY 1, 2", {},
              [&](const Row& r) {
                links[Label("t", r.Unsigned(0))].push_back(Label("s", r.Unsigned(1)));
              });
      // There is no filter on deleted_at, so a soft-deleted teacher is still listed with its
      // stored hours.
      c.Query("SELECT id, curr_hours FROM teachers ORDER BY id", {}, [&](const Row& r) {
        hours += " " + Label("t", r.Unsigned(0)) + "=" + std::to_string(r.Signed(1));
      });
    });
    std::string out;
    for (auto& [teacher, targets] : links) {
      out += teacher + ":";
      for (std::size_t i = 0; i < targets.size(); ++i) out += (i ? "," : "") + targets[i];
      out += " ";
    }
    return out + "hours" + hours;
  }

  // As the activities pages do it: an empty activity first, then a save with the values.
  Activity Make(std::uint64_t teacher, const char* c, const char* s, std::int64_t hours) {
    Activity a;
    // Created with teacher 0, the activity links nothing. The save that follows then finds 0 as
    // the stored teacher and has nobody to unlink.
    orm::currDB.Create(a);
    Set(a, teacher, c, s, hours);
    orm::currDB.Save(a);
    return a;
  }

  // Changes the object in memory and nothing else; teacher 0 leaves the activity unassigned.
  void Set(Activity& a, std::uint64_t teacher, const char* c, const char* s, std::int64_t hours) {
    a.TeacherID = teacher;
    a.ClassID = Id(c);
    a.SubjectID = Id(s);
    a.Hours = hours;
  }

  void Move(Activity& a, std::uint64_t teacher, const char* c, const char* s) {
    // Passes on the hours the object holds now, which may differ from those stored.
    Set(a, teacher, c, s, a.Hours);
    orm::currDB.Save(a);
  }

  // Marks the row by plain SQL, so the record's own delete hooks don't run and its links stay.
  void SoftDelete(const std::string& table, std::uint64_t id) {
    orm::currDB.Exec("UPDATE " + table +
                     " SET deleted_at = NOW() WHERE id = " + std::to_string(id));
  }

 private:
  std::string Label(const char* kind, std::uint64_t id) {
    auto it = labels_.find(kind + std::to_string(id));
    // An id without a name is shown raw, such as "c7", so an unexpected link appears in the
    // compared text.
    return it == labels_.end() ? kind + std::to_string(id) : it->second;
  }

  std::map<std::string, std::uint64_t> teachers_, ids_;
  std::map<std::string, std::string> labels_;
};

TEST_F(ActivityTest, CreateLinksItsTeacherOnceAndCountsTheHours) {
  Activity none;
  none.ClassID = Id("C1");
  none.SubjectID = Id("S1");
  none.Hours = 5;
  // With teacher 0 the hooks neither count hours nor read the class and subject.
  orm::currDB.Create(none);
  EXPECT_EQ(State(), "hours A=0 B=0");

  Activity direct;
  Set(direct, T("A"), "C1", "S1", 3);
  orm::currDB.Create(direct);
  EXPECT_EQ(State(), "A:C1,S1 hours A=3 B=0");

  Make(T("A"), "C2", "S1", 2);  // the pages' way: a save whose teacher changes from 0
  // Both activities need S1, yet it is linked once; the hours are 3 + 2 = 5.
  EXPECT_EQ(State(), "A:C1,C2,S1 hours A=5 B=0");
}

TEST_F(ActivityTest, SaveWithTheSameTeacherRecountsAndKeepsTheOldLinks) {
  Activity a = Make(T("A"), "C1", "S1", 3);
  a.Hours = 4;
  orm::currDB.Save(a);
  EXPECT_EQ(State(), "A:C1,S1 hours A=4 B=0");
  // Unlinking is tied to a change of teacher, so C1 and S1 stay although no activity of A uses
  // them now.
  Move(a, T("A"), "C2", "S2");
  EXPECT_EQ(State(), "A:C1,C2,S1,S2 hours A=4 B=0");
}

TEST_F(ActivityTest, ChangingTheTeacherMovesHoursAndLinks) {
  Activity a = Make(T("A"), "C1", "S1", 3);
  // The hook looks for A's other activities after the row has changed, so the moved one no longer
  // counts as A's and both links go.
  Move(a, T("B"), "C1", "S1");
  EXPECT_EQ(State(), "B:C1,S1 hours A=0 B=3");
  // The previous teacher is recounted and unlinked, and there is no new one to link.
  Move(a, 0, "C1", "S1");
  EXPECT_EQ(State(), "hours A=0 B=0");
}

TEST_F(ActivityTest, ALinkAnotherActivityStillNeedsStays) {
  Activity first = Make(T("A"), "C1", "S1", 3);
  Make(T("A"), "C1", "S2", 2);
  // A's second activity still needs C1 but not S1, so of the two links just S1 goes.
  Move(first, T("B"), "C1", "S1");
  EXPECT_EQ(State(), "A:C1,S2 B:C1,S1 hours A=2 B=3");

  Activity third = Make(T("A"), "C2", "S2", 1);
  // The reverse case: C2 was needed by this activity alone and goes, while S2 stays for the second
  // one.
  orm::currDB.Delete(third);
  EXPECT_EQ(State(), "A:C1,S2 B:C1,S1 hours A=2 B=3");
}

TEST_F(ActivityTest, ATeacherAndClassChangeUnlinksThePreviousTeacherFromTheOldClass) {
  Activity a = Make(T("A"), "C1", "S1", 3);
  Make(T("A"), "C2", "S2", 1);  // A needs C2 for this one
  // The links checked for removal are C1 and S1, as stored before the save. Checking the new C2
  // and S2 instead would leave A linked to the old pair.
  Move(a, T("B"), "C2", "S2");
  EXPECT_EQ(State(), "A:C2,S2 B:C2,S2 hours A=1 B=3");
}

TEST_F(ActivityTest, DeleteRecountsUnlinksAndKeepsTheRow) {
  Activity a = Make(T("A"), "C1", "S1", 3);
  Make(T("B"), "C2", "S2", 2);
  orm::currDB.Delete(a);
  EXPECT_EQ(State(), "B:C2,S2 hours A=0 B=2");
  Activity stored;
  // The ordinary lookup no longer finds the activity; the raw count below shows that its row is
  // still there.
  EXPECT_THROW(orm::currDB.First(stored, a.ID), orm::RecordNotFound);
  std::uint64_t rows = 0;
  orm::currDB.WithConnection([&](Connection& c) {
    c.Query("SELECT COUNT(*) FROM activities WHERE deleted_at IS NOT NULL", {},
            [&](const Row& r) { rows = r.Unsigned(0); });
  });
  EXPECT_EQ(rows, 1u);

  Activity unassigned = Make(0, "C2", "S2", 4);
  // Without a teacher the delete hook returns at once.
  orm::currDB.Delete(unassigned);
  EXPECT_EQ(State(), "B:C2,S2 hours A=0 B=2");
}

TEST_F(ActivityTest, AnActivityOfADeletedTeacherCanBeReassignedAndDeleted) {
  Activity a = Make(T("A"), "C1", "S1", 3);
  Activity b = Make(T("A"), "C2", "S2", 2);
  orm::Teacher gone;
  orm::currDB.First(gone, T("A"));
  orm::currDB.Delete(gone);
  // The recount finds no live A and is skipped, but unlinking works from the bare id and still
  // removes C1 and S1.
  Move(a, T("B"), "C1", "S1");
  EXPECT_EQ(State(), "A:C2,S2 B:C1,S1 hours A=5 B=3");  // A is gone; its hours stay as they were
  orm::currDB.Delete(b);
  EXPECT_EQ(State(), "B:C1,S1 hours A=5 B=3");
}

TEST_F(ActivityTest, MovingAwayFromADeletedClassWorksSavingIntoOneFails) {
  Activity a = Make(T("A"), "C1", "S1", 3);
  SoftDelete("classes", Id("C1"));
  const std::string before = State();

  // The current class is gone: the save fails and changes nothing.
  a.Hours = 9;
  try {
    orm::currDB.Save(a);
    ADD_FAILURE() << "the save went through";
  } catch (const lib::Error& e) {
    EXPECT_STREQ(e.what(), "record not found");
  }
  // The hooks recount the teacher's hours before they look up the class, so equal states mean that
  // the recount was undone along with the save.
  EXPECT_EQ(State(), before);
  Activity stored;
  orm::currDB.First(stored, a.ID);
  EXPECT_EQ(stored.Hours, 3);

  // Away from the deleted class (and its teacher) it goes.
  Move(a, T("B"), "C2", "S1");
  // B gets 9, not the stored 3, because the object kept the value from the failed save.
  EXPECT_EQ(State(), "B:C2,S1 hours A=0 B=9");

  Activity other = Make(T("A"), "C2", "S2", 1);
  SoftDelete("teachers", T("A"));
  EXPECT_THROW(orm::currDB.Save(other), orm::RecordNotFound);  // its current teacher is gone
  SoftDelete("subjects", Id("S2"));
  // Deleting reads neither the subject nor a live teacher, so it works with both gone. The links
  // go, and A's stored hour stays.
  orm::currDB.Delete(other);
  EXPECT_EQ(State(), "B:C2,S1 hours A=1 B=9");
}

}  // namespace
