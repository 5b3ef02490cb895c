#pragma once
// Covering the lessons of absent teachers, day by day (/cover/{date}): teachers are marked absent
// for the whole day or some periods, each lesson they miss is listed with the teachers who could
// take it (see cover_rank.h), and one click assigns one. A cover keeps the timetable version it
// was made on and its own copy of the day, period, class, subject and both teachers. The day's
// sheet also shows on the dashboard; each teacher's cover hours on their page and in an export.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/api/calendar.h"
#include "lib/http/request.h"

namespace api {

struct SheetRow {
  std::int64_t Number = 0;  // the period, from 1
  std::string Starts, Ends, Class, Subject, Absent, Covering;
};
BOOST_DESCRIBE_STRUCT(SheetRow, (), (Number, Starts, Ends, Class, Subject, Absent, Covering))

// One day's covers as they print: every period to cover, with who covers it.
struct CoverSheet {
  std::string Date;   // "2026-12-22"
  std::string Title;  // "Tuesday 22 December 2026"
  std::vector<SheetRow> Rows;
  std::int64_t Uncovered = 0;
};
BOOST_DESCRIBE_STRUCT(CoverSheet, (), (Date, Title, Rows, Uncovered))

CoverSheet coverSheet(Day day);

// A teacher's covers this month and this school year (the calendar year without one).
struct CoverHours {
  std::int64_t Month = 0, Year = 0;
  std::string MonthName, YearName;
};
BOOST_DESCRIBE_STRUCT(CoverHours, (), (Month, Year, MonthName, YearName))

// By teacher ID, for every teacher with covers this year.
std::map<std::uint64_t, CoverHours> coverHoursByTeacher(Day today);

// What a teacher's page shows of the calendar: the feed and the cover hours.
struct TeacherCalendar {
  FeedPanel Feed;
  CoverHours Covers;
};
BOOST_DESCRIBE_STRUCT(TeacherCalendar, (), (Feed, Covers))
TeacherCalendar teacherCalendar(std::uint64_t teacher);

lib::http::Handler coverTodayHandler();     // GET /cover: today's page
lib::http::Handler coverHandler();          // GET /cover/{date}
lib::http::Handler coverAbsentHandler();    // POST /cover/{date}/absent
lib::http::Handler coverPresentHandler();   // POST /cover/{date}/present
lib::http::Handler coverAssignHandler();    // POST /cover/{date}/assign
lib::http::Handler coverUnassignHandler();  // POST /cover/{date}/unassign

}  // namespace api
