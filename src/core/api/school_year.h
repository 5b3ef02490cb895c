#pragma once
// The school year the calendar feeds and the covers run on: its first and last day, the school's
// time zone and the holidays (single days or ranges), entered on the timetable's school-year
// page (/timetable/year) and kept in the database. Days travel as "YYYY-MM-DD".
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/http/request.h"

namespace api {

using Day = std::chrono::sys_days;

// "2026-09-14" as a day; nullopt for anything else, 2026-02-30 included.
std::optional<Day> parseDay(std::string_view text);
std::string dayText(Day day);
// The timetable's day of the week: 0 is Monday.
int weekdayIndex(Day day);
// "Monday 14 September 2026".
std::string longDay(Day day);
// Today in the server's zone.
Day today();

struct Holiday {
  Day First, Last;
  std::string Name;
};

struct SchoolYear {
  std::optional<Day> First, Last;  // both or neither
  std::string Zone = "Europe/Rome";
  std::vector<Holiday> Holidays;

  bool Set() const { return First && Last; }
  bool Contains(Day day) const { return Set() && *First <= day && day <= *Last; }
  bool IsHoliday(Day day) const;
  // A school day: within the year and not a holiday.
  bool Teaches(Day day) const { return Contains(day) && !IsHoliday(day); }
};

SchoolYear loadSchoolYear();

// The holidays as the page's text area holds them, one a line: "2026-11-01" or
// "2026-12-23 2027-01-06", each optionally followed by a name.
std::string holidaysText(const std::vector<Holiday>& holidays);
// The text read back; the message names the line that is wrong.
std::optional<std::string> parseHolidays(std::string_view text, std::vector<Holiday>& out);

lib::http::Handler schoolYearHandler();  // GET and POST /timetable/year

}  // namespace api
