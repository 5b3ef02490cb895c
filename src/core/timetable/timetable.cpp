/*
 * Carries a timetable between its outside forms and the values the program works with. FET's XML
 * becomes Placed lessons, the week and the left-out list go to JSON and back, and a Timetable
 * becomes a weekly grid or a list of entries. Text that cannot be parsed ends as a lib::Error with
 * the parser's message. The grids and entries use just the names and IDs inside the lessons, so
 * they need no School. No state is kept between calls, but the JSON writers and readers must agree
 * on their keys.
 */
#include "core/timetable/timetable.h"

#include <fmt/format.h>
#include <boost/json.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <map>
#include <set>

#include "lib/error.h"

namespace timetable {
namespace json = boost::json;

namespace {

json::object RuleToJson(const Rule& r) {
  return {{"weight", r.Weight}, {"min", r.Min}, {"max", r.Max}};
}

// A missing key or a value that is no int throws here; WeekFromJson catches it and adds what was
// being read.
Rule RuleFromJson(const json::value& v) {
  const json::object& o = v.as_object();
  return {o.at("weight").to_number<int>(), o.at("min").to_number<int>(),
          o.at("max").to_number<int>()};
}

bool Mine(const Placed& p, Whose whose, std::uint64_t id) {
  return whose == Whose::Class ? p.ClassID == id : p.TeacherID == id;
}

}  // namespace

std::string WeekToJson(const Week& week) {
  json::array periods;
  for (const Period& p : week.Periods) {
    // A period is stored as a pair read back by position, such as ["08:00","09:00"].
    json::array times;
    times.emplace_back(p.Starts);
    times.emplace_back(p.Ends);
    periods.emplace_back(std::move(times));
  }
  const Rules& r = week.Rules;
  json::object rules{{"students_gaps", RuleToJson(r.StudentsGaps)},
                     {"students_hours_day", RuleToJson(r.StudentsHoursDay)},
                     {"teachers_gaps", RuleToJson(r.TeachersGaps)},
                     {"teachers_hours_day", RuleToJson(r.TeachersHoursDay)},
                     {"different_days", RuleToJson(r.DifferentDays)}};
  return json::serialize(json::object{
      {"days", week.Days}, {"periods", periods}, {"limit", week.Limit}, {"rules", rules}});
}

// Only the JSON's shape is checked here; ranges are the business of Week::Problem.
Week WeekFromJson(std::string_view text) {
  try {
    json::object in = json::parse(text).as_object();
    Week week;
    week.Days = in.at("days").to_number<int>();
    week.Limit = in.at("limit").to_number<int>();
    // A default Week already has periods; without this the ones read would be added behind them.
    week.Periods.clear();
    for (const json::value& v : in.at("periods").as_array())
      week.Periods.push_back({std::string(v.as_array().at(0).as_string()),
                              std::string(v.as_array().at(1).as_string())});
    const json::object& r = in.at("rules").as_object();
    // Filled by position, and all five are of one type: swapped entries would still compile and
    // mix up the rules.
    week.Rules = {RuleFromJson(r.at("students_gaps")), RuleFromJson(r.at("students_hours_day")),
                  RuleFromJson(r.at("teachers_gaps")), RuleFromJson(r.at("teachers_hours_day")),
                  RuleFromJson(r.at("different_days"))};
    return week;
  } catch (const std::exception& e) {
    throw lib::Error(fmt::format("the timetable's week cannot be read: {}", e.what()));
  }
}

std::string LeftToJson(const std::vector<LeftOut>& left) {
  json::array out;
  for (const LeftOut& l : left)
    out.push_back(
        json::object{{"activity_id", l.ActivityID}, {"name", l.Name}, {"reason", l.Reason}});
  return json::serialize(out);
}

// "[]" gives an empty list, while an empty text is not JSON and so an error.
std::vector<LeftOut> LeftFromJson(std::string_view text) {
  try {
    std::vector<LeftOut> left;
    // Kept in a variable because the loop walks an array inside it; a temporary could be destroyed
    // before the first step.
    json::value parsed = json::parse(text);
    for (const json::value& v : parsed.as_array()) {
      const json::object& o = v.as_object();
      left.push_back({o.at("activity_id").to_number<std::uint64_t>(),
                      std::string(o.at("name").as_string()),
                      std::string(o.at("reason").as_string())});
    }
    return left;
  } catch (const std::exception& e) {
    throw lib::Error(fmt::format("the timetable's left-out list cannot be read: {}", e.what()));
  }
}

// FET's Id is the 1-based position in file.Lessons, so `file` must be the one FET was given, and
// `school` must hold the IDs its activities name, as at() throws on others.
std::vector<Placed> ReadPlacements(std::string_view activities_xml, const FetFile& file,
                                   const School& school, const Week& week) {
  pugi::xml_document doc;
  auto parsed = doc.load_buffer(activities_xml.data(), activities_xml.size());
  if (!parsed)
    throw lib::Error(
        fmt::format("FET's activities timetable cannot be read: {}", parsed.description()));
  // From name to index; std::less<> lets find() take a string_view without building a string.
  std::map<std::string, int, std::less<>> days, periods;
  auto day_names = week.DayNames();
  auto period_names = week.PeriodNames();
  for (std::size_t i = 0; i < day_names.size(); ++i) days[day_names[i]] = static_cast<int>(i);
  for (std::size_t i = 0; i < period_names.size(); ++i)
    periods[period_names[i]] = static_cast<int>(i);

  std::vector<Placed> placed;
  std::vector<bool> seen(file.Lessons.size(), false);
  for (pugi::xml_node node : doc.child("Activities_Timetable").children("Activity")) {
    // A missing or unreadable Id becomes 0, which the range check refuses before `seen` is
    // indexed.
    unsigned long long id = node.child("Id").text().as_ullong(0);
    auto day = days.find(std::string_view(node.child_value("Day")));
    auto period = periods.find(std::string_view(node.child_value("Hour")));
    if (id < 1 || id > file.Lessons.size())
      throw lib::Error(fmt::format("FET placed a lesson {} that was not asked for", id));
    if (day == days.end() || period == periods.end())
      throw lib::Error(fmt::format("FET left lesson {} without a day and period", id));
    if (seen[id - 1]) throw lib::Error(fmt::format("FET placed lesson {} twice", id));
    seen[id - 1] = true;
    const FetLesson& l = file.Lessons[id - 1];
    // A FET activity that teaches two activities together yields two Placed with the same day,
    // period and length.
    for (const Lessons* a : l.Activities)
      placed.push_back({day->second, period->second, l.Length, l.Lesson, a->ActivityID,
                        a->TeacherID, a->ClassID, a->SubjectID, school.Teachers.at(a->TeacherID),
                        school.Classes.at(a->ClassID), school.Subjects.at(a->SubjectID)});
  }
  // Repeats were refused above, so what is still false was never placed: 4 activities read for 5
  // lessons leave 1 missing.
  auto missing = std::count(seen.begin(), seen.end(), false);
  if (missing) throw lib::Error(fmt::format("FET did not place {} of the lessons", missing));
  return placed;
}

std::optional<Grid> GridOf(const Timetable& t, Whose whose, std::uint64_t id) {
  Grid grid;
  grid.Days = t.Week.DayNames();
  auto names = t.Week.PeriodNames();
  for (std::size_t p = 0; p < names.size(); ++p)
    grid.Rows.push_back({names[p], t.Week.Periods[p].Starts, t.Week.Periods[p].Ends,
                         std::vector<Cell>(grid.Days.size())});
  // Free cells get their slot too: day 2, period 0 is "2:0".
  for (std::size_t p = 0; p < grid.Rows.size(); ++p)
    for (std::size_t d = 0; d < grid.Days.size(); ++d)
      grid.Rows[p].Cells[d].Slot = fmt::format("{}:{}", d, p);
  // Day and period pairs, so a period counts once however many activities share it.
  std::set<std::pair<int, int>> taught;
  const int rows = static_cast<int>(grid.Rows.size());
  for (const Placed& p : t.Lessons) {
    // Day and Period index the grid below, so a lesson starting outside the week is passed over
    // and adds no hours.
    if (!Mine(p, whose, id) || p.Period < 0 || p.Period >= rows || p.Day < 0 ||
        p.Day >= static_cast<int>(grid.Days.size()))
      continue;
    grid.Title = whose == Whose::Class ? p.Class : p.Teacher;
    // Cut at the day's end: with 4 rows, a lesson of 2 from period 3 becomes 1. Period < rows
    // keeps the upper bound at 1 or more, as clamp needs.
    int length = std::clamp(p.Length, 1, rows - p.Period);
    for (int k = 0; k < length; ++k) taught.emplace(p.Day, p.Period + k);
    Cell& cell = grid.Rows[p.Period].Cells[p.Day];
    std::string with = whose == Whose::Class ? p.Teacher : p.Class;
    // A lesson taught together shows every class (teacher) it is taught with in one cell; should
    // a faulty timetable put two lessons in one cell, both are shown.
    if (cell.Subject.empty() || cell.Subject.find(p.Subject) == std::string::npos)
      cell.Subject += (cell.Subject.empty() ? "" : " / ") + p.Subject;
    cell.With += (cell.With.empty() ? "" : ", ") + with;
    cell.Span = std::max<std::int64_t>(cell.Span, length);
    // For lessons sharing a cell, the first one met gives the reference.
    if (cell.Lesson.empty()) cell.Lesson = fmt::format("{}:{}", p.ActivityID, p.Lesson);
    // One locked lesson locks the whole cell.
    cell.Locked = cell.Locked || p.Locked;
    for (int k = 1; k < length; ++k) grid.Rows[p.Period + k].Cells[p.Day].Covered = true;
  }
  // Tests the periods found, not the title, as a name could be empty.
  if (taught.empty()) return std::nullopt;
  grid.Hours = static_cast<std::int64_t>(taught.size());
  return grid;
}

// Groups the lessons by ID in one pass, then counts each group's distinct periods.
std::vector<Entry> EntriesOf(const Timetable& t, Whose whose) {
  std::map<std::uint64_t, Entry> by_id;
  std::map<std::uint64_t, std::set<std::pair<int, int>>> taught;
  for (const Placed& p : t.Lessons) {
    std::uint64_t id = whose == Whose::Class ? p.ClassID : p.TeacherID;
    Entry& e = by_id[id];
    e.ID = id;
    e.Name = whose == Whose::Class ? p.Class : p.Teacher;
    // A teacher with two classes in one lesson adds the same pair twice, and the set keeps one.
    for (int k = 0; k < p.Length; ++k) taught[id].emplace(p.Day, p.Period + k);
  }
  std::vector<Entry> entries;
  for (auto& [id, e] : by_id) {
    e.Hours = static_cast<std::int64_t>(taught[id].size());
    entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.Name < b.Name; });
  return entries;
}

}  // namespace timetable
