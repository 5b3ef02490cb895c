#pragma once
// What the real week adds to the teacher and activity pages: a teacher's availability as a week
// grid (a checkbox per period, ticked where the teacher cannot teach) with the most days a week,
// and an activity's lessons ("2+2+1") and the activity it is taught together with. Whether the
// latest timetable holds a class or a teacher decides their Timetable button.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/timetable/week.h"
#include "lib/http/request.h"
#include "orm/db.h"
#include "orm/records.h"

namespace api {

struct WeekSlot {
  std::int64_t Day = 0, Period = 0;
  bool Unavailable = false;
  std::string Label;  // "Monday 08:00-09:00"
};
BOOST_DESCRIBE_STRUCT(WeekSlot, (), (Day, Period, Unavailable, Label))

struct WeekSlotRow {
  std::string Starts, Ends;
  std::vector<WeekSlot> Slots;
};
BOOST_DESCRIBE_STRUCT(WeekSlotRow, (), (Starts, Ends, Slots))

struct TeacherWeek {
  bool InTimetable = false;
  std::vector<std::string> Days;
  std::vector<WeekSlotRow> Rows;
  std::int64_t MaxDays = 0;
  std::int64_t WeekDays = 0;
};
BOOST_DESCRIBE_STRUCT(TeacherWeek, (), (InTimetable, Days, Rows, MaxDays, WeekDays))

TeacherWeek teacherWeek(const orm::Teacher& teacher);

// POST /teachers/{id}/availability: the ticked periods ("unavailable" = "day.period", repeated)
// and "max_days" replace the teacher's; anything outside the week is refused, nothing stored.
lib::http::Handler teacherAvailabilityHandler();

struct OtherActivity {
  std::uint64_t ID = 0;
  std::string Name;
  bool Selected = false;
};
BOOST_DESCRIBE_STRUCT(OtherActivity, (), (ID, Name, Selected))

struct ActivityWeek {
  std::string Lessons;
  std::int64_t PeriodsADay = 0;
  std::vector<OtherActivity> Others;
};
BOOST_DESCRIBE_STRUCT(ActivityWeek, (), (Lessons, PeriodsADay, Others))

// For the form of `activity` (ID 0 for a new one) in `week`.
ActivityWeek activityWeek(const orm::Activity& activity, const timetable::Week& week);

// Checks the form's "lessons" and "together_with" as bound onto the activity (with the form's
// hours): the lessons must add up to the hours, each within a day; the activity taught together
// with, and every activity of its group, must have the same hours and lessons. The bound partner
// ID becomes the group's number. A refusal is a lib::Error naming the field. For a stored
// activity (ID not 0) a partner without a group is given the new group's number, through `db`.
void applyActivityWeek(const lib::http::Request& r, orm::Activity& activity,
                       const orm::DB& db = orm::currDB);

// Whether the latest timetable holds lessons of the class.
bool classInTimetable(std::uint64_t classID);

}  // namespace api
