/*
 * Checks, stores and shows the one school year with its holidays, and converts days between text
 * and calendar values. A GET loads the year from the database and turns it into form text. A POST
 * takes the form's text through Problem into a SchoolYear, and Save runs only when no problem came
 * back. The writer and the parser of the holidays share one line format, and both the stored days
 * and the form's days are read by parseDay, so they obey the same limits.
 */
#include "core/api/school_year.h"

#include <fmt/format.h>
#include <boost/describe.hpp>

#include <charconv>
#include <ctime>

#include "core/api/check.h"
#include "core/api/language.h"
#include "core/api/page.h"
#include "core/renderer/renderer.h"
#include "lib/ical/zone.h"

namespace api {
namespace {

using lib::http::Request;
using lib::http::Response;
using lib::sql::Connection;
using lib::sql::Param;

// A feed holds every lesson of the year: the year is bounded so that it stays a few hundred kB.
constexpr int kMostDays = 400;

// The fields are plain text, so a refused form goes back to the browser as it was typed, apart
// from blanks trimmed around the zone.
struct SchoolYearPage {
  std::string First, Last, Zone, Holidays;
  std::string Error;
};
BOOST_DESCRIBE_STRUCT(SchoolYearPage, (), (First, Last, Zone, Holidays, Error))

bool Space(char c) {
  // Browsers post a text area's lines ending in "\r\n" and parseHolidays cuts at '\n' alone, so
  // the '\r' left at the end of a line has to count as blank.
  return c == ' ' || c == '\t' || c == '\r';
}

// The result is a view into the caller's text and is valid only as long as that text is.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && Space(s.front())) s.remove_prefix(1);
  while (!s.empty() && Space(s.back())) s.remove_suffix(1);
  return s;
}

// The day at the start of `line`, taken off it.
std::optional<Day> TakeDay(std::string_view& line) {
  if (line.size() < 10) return std::nullopt;
  auto day = parseDay(line.substr(0, 10));
  // The line moves on only when a day was read; after a failed try it is whole, and its text can
  // still become the holiday's name.
  if (day) line = Trimmed(line.substr(10));
  return day;
}

// What is wrong with the form's year, in words naming the field; nothing stored yet.
std::optional<std::string> Problem(const SchoolYearPage& form, SchoolYear& year) {
  // `year` is filled while it is checked, so after a refusal it may be half filled and must not be
  // saved. Both days are parsed before the comparisons because these dereference them.
  year.First = parseDay(form.First);
  year.Last = parseDay(form.Last);
  if (!year.First) return tr("First day: enter a date as YYYY-MM-DD");
  if (!year.Last) return tr("Last day: enter a date as YYYY-MM-DD");
  if (*year.Last < *year.First) return tr("Last day: it comes before the first day");
  // The difference leaves out the first day: 399 is a year of 400 days counting both ends and
  // passes, 400 is refused.
  if ((*year.Last - *year.First).count() >= kMostDays)
    return tr("Last day: a school year spans at most {1} days", {std::to_string(kMostDays)});
  year.Zone = form.Zone;
  if (!lib::ical::ReadZoneRule(year.Zone))
    return tr("Time zone: \"{1}\" is not a zone this server knows (such as Europe/Rome)",
              {year.Zone});
  if (auto problem = parseHolidays(form.Holidays, year.Holidays)) return problem;
  for (const Holiday& h : year.Holidays)
    if (!year.Contains(h.First) || !year.Contains(h.Last))
      return tr("Holidays: {1} is outside the school year", {dayText(h.First)});
  return std::nullopt;
}

// Both days must be set, as they are dereferenced unchecked; a year that Problem accepted meets
// this. The statements run on the transaction's connection, so the holidays are not left deleted
// when a later insert fails.
void Save(const SchoolYear& year) {
  orm::currDB.Transaction([&](const orm::DB& tx) {
    tx.WithConnection([&](Connection& c) {
      Param values[] = {dayText(*year.First), dayText(*year.Last), year.Zone};
      c.Execute(
          "REPLACE INTO `school_year` (`id`,`first_day`,`last_day`,`time_zone`) VALUES (1,?,?,?)",
          values);
      // The form gives holidays no ID to match against stored rows, so the list is cleared and
      // written again whole.
      c.Execute("DELETE FROM `school_holidays`");
      for (const Holiday& h : year.Holidays) {
        Param row[] = {dayText(h.First), dayText(h.Last), h.Name};
        c.Execute("INSERT INTO `school_holidays` (`first_day`,`last_day`,`name`) VALUES (?,?,?)",
                  row);
      }
    });
  });
}

SchoolYearPage PageOf(const SchoolYear& year) {
  SchoolYearPage page;
  // Without a stored year the two days stay empty, while the zone and any holidays are still
  // shown.
  if (year.Set()) {
    page.First = dayText(*year.First);
    page.Last = dayText(*year.Last);
  }
  page.Zone = year.Zone;
  page.Holidays = holidaysText(year.Holidays);
  return page;
}

}  // namespace

std::optional<Day> parseDay(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int y = 0;
  unsigned m = 0, d = 0;
  auto digits = [&](std::size_t at, std::size_t n, auto& out) {
    auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + n, out);
    // The number must fill its field: in "2026-1x-05" the month stops after one character, short
    // of the field's end, and the text is refused.
    return ec == std::errc{} && end == text.data() + at + n;
  };
  if (!digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d)) return std::nullopt;
  std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
  // The lower bound also turns away a text such as "-026-09-14", whose year from_chars reads as
  // -26.
  if (!ymd.ok() || y < 1970) return std::nullopt;
  return Day{ymd};
}

std::string dayText(Day day) {
  std::chrono::year_month_day ymd{day};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
}

int weekdayIndex(Day day) {
  // ISO counts Monday as 1 and Sunday as 7, so Sunday becomes 6.
  return static_cast<int>(std::chrono::weekday{day}.iso_encoding()) - 1;
}

std::string longDay(Day day) {
  std::chrono::year_month_day ymd{day};
  return tr("{1}, {2}", {language().Weekday(weekdayIndex(day)), language().Date(ymd)});
}

Day today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // `localtime_r` writes into this local struct instead of a static one that threads would share.
  // The struct counts years from 1900 and months from 0, so 126 and 8 stand for September 2026.
  localtime_r(&now, &local);
  return Day{std::chrono::year{local.tm_year + 1900} /
             std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)} /
             std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

bool SchoolYear::IsHoliday(Day day) const {
  for (const Holiday& h : Holidays)
    if (h.First <= day && day <= h.Last) return true;
  return false;
}

SchoolYear loadSchoolYear() {
  SchoolYear year;
  orm::currDB.WithConnection([&](Connection& c) {
    // With no row the callback does not run, and the year keeps its unset days and default zone.
    c.Query("SELECT `first_day`, `last_day`, `time_zone` FROM `school_year` WHERE `id` = 1", {},
            [&](const lib::sql::Row& row) {
              year.First = parseDay(row.Text(0));
              year.Last = parseDay(row.Text(1));
              year.Zone = std::string(row.Text(2));
            });
    c.Query("SELECT `first_day`, `last_day`, `name` FROM `school_holidays` ORDER BY `first_day`",
            {}, [&](const lib::sql::Row& row) {
              auto first = parseDay(row.Text(0)), last = parseDay(row.Text(1));
              if (first && last) year.Holidays.push_back({*first, *last, std::string(row.Text(2))});
            });
  });
  // One unreadable day discards the other as well, which keeps the rule that both are set or
  // neither is.
  if (!year.First || !year.Last) year.First = year.Last = std::nullopt;
  return year;
}

std::string holidaysText(const std::vector<Holiday>& holidays) {
  std::string out;
  for (const Holiday& h : holidays) {
    out += dayText(h.First);
    if (h.Last != h.First) out += " " + dayText(h.Last);
    if (!h.Name.empty()) out += " " + h.Name;
    out += "\n";
  }
  return out;
}

// Stops at the first bad line, leaving the holidays read before it in `out`. In "2026-12-23 -
// 2027-01-06 Christmas" the first day is taken off, the dash is dropped because a day follows it,
// the second day is taken, and "Christmas" is left as the name.
std::optional<std::string> parseHolidays(std::string_view text, std::vector<Holiday>& out) {
  out.clear();
  int number = 0;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = Trimmed(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    // Blank lines are counted before they are skipped, so the number in a message matches the line
    // in the text area.
    ++number;
    if (line.empty()) continue;
    auto first = TakeDay(line);
    if (!first)
      return tr("Holidays, line {1}: start with a date as YYYY-MM-DD", {std::to_string(number)});
    // A range's two days may stand apart by a dash or "to".
    for (std::string_view joint : {"–", "-", "to "})
      if (line.starts_with(joint) && line.size() >= joint.size() + 10 &&
          parseDay(Trimmed(line.substr(joint.size())).substr(0, 10)))
        line = Trimmed(line.substr(joint.size()));
    // A joint was dropped only if a day follows it: "2026-11-01 - All Saints" keeps its dash as
    // part of the name.
    std::string_view rest = line;
    auto last = TakeDay(rest);
    if (last) line = rest;
    if (last && *last < *first)
      return tr("Holidays, line {1}: {2} comes before {3}",
                {std::to_string(number), dayText(*last), dayText(*first)});
    // The limit is in bytes, so a name with accented letters in UTF-8 reaches it before 255
    // characters.
    if (line.size() > 255)
      return tr("Holidays, line {1}: the name is too long", {std::to_string(number)});
    out.push_back({*first, last.value_or(*first), std::string(line)});
  }
  return std::nullopt;
}

lib::http::Handler schoolYearHandler() {
  return [](Request& r, Response& w) {
    if (isGet(r)) return renderer::Render(w, "base", "school_year", PageOf(loadSchoolYear()));
    SchoolYearPage form;
    form.First = r.FormValue("first_day");
    form.Last = r.FormValue("last_day");
    form.Zone = Trimmed(r.FormValue("time_zone"));
    form.Holidays = r.FormValue("holidays");
    SchoolYear year;
    if (auto problem = Problem(form, year)) {
      form.Error = *problem;
      renderer::Render(w, "base", "school_year", form);
      return w.SetStatus(kRefused);
    }
    Save(year);
    seeOther(w, r, "/timetable/year");
  };
}

}  // namespace api
