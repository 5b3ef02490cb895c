// The school a timetable is generated from, as read from the real database: which activities go
// in and which are left out, and names told apart for FET.
#include <gtest/gtest.h>

#include "core/timetable/availability.h"
#include "core/timetable/school.h"
#include "orm/db.h"
#include "orm/records.h"
#include "support/database.h"
#include "support/model.h"

namespace {

// Creates a record with nothing but a name set and returns it with the ID that Create filled in,
// for activities to refer to.
template <typename T>
T Stored(std::string name) {
  T record;
  record.Name = std::move(name);
  orm::currDB.Create(record);
  return record;
}

}  // namespace

TEST(TimetableSchool, ActivitiesWhoseTeacherClassOrSubjectIsGoneAreLeftOutAndListed) {
  REQUIRE_TEST_DB();
  test_support::UseFreshModel("timetable_school");
  auto ada = Stored<orm::Teacher>("Ada");
  // Two teachers share a name, which FET could not tell apart, so each is expected to carry its ID
  // in the name.
  auto ada_too = Stored<orm::Teacher>("Ada");
  auto gone_teacher = Stored<orm::Teacher>("Bob");
  auto cls = Stored<orm::Class>("1A, b+");
  auto gone_class = Stored<orm::Class>("2B");
  auto maths = Stored<orm::Subject>("Maths");
  auto gone_subject = Stored<orm::Subject>("Art");

  struct Case {
    const char* name;
    std::uint64_t teacher, cls, subject;
    std::int64_t hours;
    const char* left_because;  // nullptr: scheduled
  };
  // Each activity that is left out differs from a valid one in a single respect, so the reason
  // listed can only come from that. Teacher 0 means none is assigned.
  const Case cases[] = {
      {"fine", ada.ID, cls.ID, maths.ID, 3, nullptr},
      {"namesake", ada_too.ID, cls.ID, maths.ID, 2, nullptr},
      {"no teacher", 0, cls.ID, maths.ID, 2, "no teacher is assigned"},
      {"teacher gone", gone_teacher.ID, cls.ID, maths.ID, 2, "its teacher is gone"},
      {"class gone", ada.ID, gone_class.ID, maths.ID, 2, "its class is gone"},
      {"subject gone", ada.ID, cls.ID, gone_subject.ID, 2, "its subject is gone"},
      {"no hours", ada.ID, cls.ID, maths.ID, 0, "it has no weekly hours"},
      {"absurd hours", ada.ID, cls.ID, maths.ID, 1000000,
       "it has more weekly hours than a week can have periods"},
  };
  std::map<std::string, std::uint64_t> ids;
  for (const Case& c : cases) {
    orm::Activity a;
    a.Name = c.name;
    a.TeacherID = c.teacher;
    a.ClassID = c.cls;
    a.SubjectID = c.subject;
    a.Hours = c.hours;
    orm::currDB.Create(a);
    ids[c.name] = a.ID;
  }
  // The records go only after the activities are stored, which leaves those activities pointing at
  // IDs that no longer exist.
  orm::currDB.Delete(gone_teacher);
  orm::currDB.Delete(gone_class);
  orm::currDB.Delete(gone_subject);

  timetable::School school = timetable::LoadSchool(orm::currDB);
  std::map<std::uint64_t, std::string> left;
  for (const timetable::LeftOut& l : school.Left) left[l.ActivityID] = l.Reason;
  std::set<std::uint64_t> scheduled;
  for (const timetable::Lessons& a : school.Activities) scheduled.insert(a.ActivityID);
  for (const Case& c : cases) {
    if (c.left_because) {
      // An activity missing from the list reads as an empty reason here, so the comparison fails
      // with the case's name.
      EXPECT_EQ(left[ids[c.name]], c.left_because) << c.name;
      EXPECT_FALSE(scheduled.contains(ids[c.name])) << c.name;
    } else {
      EXPECT_TRUE(scheduled.contains(ids[c.name])) << c.name;
    }
  }
  // Only "fine" with 3 and "namesake" with 2 count; the million hours of the activity left out
  // must not get into the total.
  EXPECT_EQ(school.TotalHours(), 5);
  EXPECT_EQ(school.Teachers.at(ada.ID), "Ada (ID " + std::to_string(ada.ID) + ")");
  EXPECT_NE(school.Teachers.at(ada.ID), school.Teachers.at(ada_too.ID));
  EXPECT_EQ(school.Classes.at(cls.ID), "1A, b+");
  EXPECT_FALSE(school.Classes.contains(gone_class.ID));
}

TEST(TimetableSchool, LessonsGroupsAndTeacherLimitsAreReadAndMismatchesLeftOut) {
  REQUIRE_TEST_DB();
  test_support::UseFreshModel("timetable_school_week");
  // The line feed is there on purpose: it has to come out as a space in the name given to FET.
  auto ann = Stored<orm::Teacher>("Ann\nLee");
  ann.MaxDays = 4;
  orm::currDB.Save(ann);
  auto cls = Stored<orm::Class>("1A");
  auto other = Stored<orm::Class>("1B");
  auto maths = Stored<orm::Subject>("Maths");
  // Every activity has the same teacher and subject, so that the cases differ only in class,
  // hours, split and group.
  auto add = [&](std::uint64_t class_id, std::int64_t hours, std::string lessons,
                 std::uint64_t group) {
    orm::Activity a;
    a.TeacherID = ann.ID;
    a.ClassID = class_id;
    a.SubjectID = maths.ID;
    a.Hours = hours;
    a.Lessons = std::move(lessons);
    a.SharedGroup = group;
    orm::currDB.Create(a);
    return a.ID;
  };
  // The parts of a split must add up to the weekly hours: 2+2+1 is 5 and passes, while 2+2 is 4
  // against 3 hours and is left out.
  auto split = add(cls.ID, 5, "2+2+1", 0);
  auto wrong_sum = add(cls.ID, 3, "2+2", 0);
  // Members of a group need equal hours. The first two have 2 each and stay together; the third
  // has 3 and is left out without taking the others with it.
  auto shared = add(cls.ID, 2, "", 4);
  auto shared_too = add(other.ID, 2, "", 4);
  auto other_hours = add(other.ID, 3, "", 4);
  timetable::SaveUnavailable(orm::currDB, ann.ID, {{1, 2}}, timetable::Week{});

  timetable::School school = timetable::LoadSchool(orm::currDB);
  EXPECT_EQ(school.Teachers.at(ann.ID), "Ann Lee") << "a line feed must not reach FET";
  EXPECT_EQ(school.MaxDays.at(ann.ID), 4);
  EXPECT_EQ(school.Unavailable.at(ann.ID), (timetable::Slots{{1, 2}}));
  std::map<std::uint64_t, const timetable::Lessons*> in;
  // These pointers lead into school.Activities, so the school must outlive the map and its list
  // must not change meanwhile.
  for (const timetable::Lessons& a : school.Activities) in[a.ActivityID] = &a;
  ASSERT_TRUE(in.contains(split));
  EXPECT_EQ(in[split]->Blocks, (std::vector<int>{2, 2, 1}));
  EXPECT_EQ(in[shared]->Group, 4u);
  EXPECT_TRUE(in.contains(shared_too));
  std::map<std::uint64_t, std::string> left;
  for (const timetable::LeftOut& l : school.Left) left[l.ActivityID] = l.Reason;
  EXPECT_NE(left[wrong_sum].find("adds up to 4"), std::string::npos) << left[wrong_sum];
  EXPECT_NE(left[other_hours].find("other weekly hours"), std::string::npos) << left[other_hours];
  // The teacher's stored load does not follow what is scheduled: the activity with the wrong sum
  // still adds its 3 hours, and group 4 adds 2 rather than 2 + 2 + 3.
  EXPECT_EQ(
      test_support::Column("SELECT curr_hours FROM teachers WHERE id = " + std::to_string(ann.ID)),
      "10");  // 5 + 3 + the shared group once (its first member, 2)
}
