#include "core/timetable/timetable.h"

#include <fmt/format.h>
#include <boost/json.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <map>

#include "lib/error.h"

namespace timetable {
namespace json = boost::json;

std::string ToJson(const Timetable& t) {
  json::array lessons;
  for (const Placed& p : t.Lessons)
    lessons.push_back(json::object{{"day", p.Day},
                                   {"period", p.Period},
                                   {"activity_id", p.ActivityID},
                                   {"teacher_id", p.TeacherID},
                                   {"class_id", p.ClassID},
                                   {"subject_id", p.SubjectID},
                                   {"teacher", p.Teacher},
                                   {"class", p.Class},
                                   {"subject", p.Subject}});
  json::array left;
  for (const LeftOut& l : t.Left)
    left.push_back(
        json::object{{"activity_id", l.ActivityID}, {"name", l.Name}, {"reason", l.Reason}});
  json::object week{{"days", t.Week.Days}, {"periods", t.Week.Periods}, {"start", t.Week.Start}};
  json::object out{{"generated_at", t.GeneratedAt},
                   {"seconds", t.Seconds},
                   {"week", week},
                   {"lessons", lessons},
                   {"left_out", left}};
  return json::serialize(out) + "\n";
}

Timetable FromJson(std::string_view text) {
  try {
    json::object in = json::parse(text).as_object();
    Timetable t;
    t.GeneratedAt = in.at("generated_at").as_string();
    t.Seconds = in.at("seconds").to_number<double>();
    const json::object& week = in.at("week").as_object();
    t.Week.Days = week.at("days").to_number<int>();
    t.Week.Periods = week.at("periods").to_number<int>();
    t.Week.Start = week.at("start").as_string();
    for (const json::value& v : in.at("lessons").as_array()) {
      const json::object& o = v.as_object();
      t.Lessons.push_back(
          {o.at("day").to_number<int>(), o.at("period").to_number<int>(),
           o.at("activity_id").to_number<std::uint64_t>(),
           o.at("teacher_id").to_number<std::uint64_t>(),
           o.at("class_id").to_number<std::uint64_t>(),
           o.at("subject_id").to_number<std::uint64_t>(), std::string(o.at("teacher").as_string()),
           std::string(o.at("class").as_string()), std::string(o.at("subject").as_string())});
    }
    for (const json::value& v : in.at("left_out").as_array()) {
      const json::object& o = v.as_object();
      t.Left.push_back({o.at("activity_id").to_number<std::uint64_t>(),
                        std::string(o.at("name").as_string()),
                        std::string(o.at("reason").as_string())});
    }
    return t;
  } catch (const std::exception& e) {
    throw lib::Error(fmt::format("the timetable cannot be read: {}", e.what()));
  }
}

std::vector<Placed> ReadPlacements(std::string_view activities_xml, const FetFile& file,
                                   const School& school, const Week& week) {
  pugi::xml_document doc;
  auto parsed = doc.load_buffer(activities_xml.data(), activities_xml.size());
  if (!parsed)
    throw lib::Error(
        fmt::format("FET's activities timetable cannot be read: {}", parsed.description()));
  std::map<std::string, int, std::less<>> days, periods;
  auto day_names = week.DayNames();
  auto period_names = week.PeriodNames();
  for (std::size_t i = 0; i < day_names.size(); ++i) days[day_names[i]] = static_cast<int>(i);
  for (std::size_t i = 0; i < period_names.size(); ++i)
    periods[period_names[i]] = static_cast<int>(i);

  std::vector<Placed> placed(file.Lessons.size());
  std::vector<bool> seen(file.Lessons.size(), false);
  for (pugi::xml_node node : doc.child("Activities_Timetable").children("Activity")) {
    unsigned long long id = node.child("Id").text().as_ullong(0);
    auto day = days.find(std::string_view(node.child_value("Day")));
    auto period = periods.find(std::string_view(node.child_value("Hour")));
    if (id < 1 || id > file.Lessons.size())
      throw lib::Error(fmt::format("FET placed a lesson {} that was not asked for", id));
    if (day == days.end() || period == periods.end())
      throw lib::Error(fmt::format("FET left lesson {} without a day and period", id));
    if (seen[id - 1]) throw lib::Error(fmt::format("FET placed lesson {} twice", id));
    seen[id - 1] = true;
    const Lesson& l = file.Lessons[id - 1];
    placed[id - 1] = {day->second,
                      period->second,
                      l.ActivityID,
                      l.TeacherID,
                      l.ClassID,
                      l.SubjectID,
                      school.Teachers.at(l.TeacherID),
                      school.Classes.at(l.ClassID),
                      school.Subjects.at(l.SubjectID)};
  }
  auto missing = std::count(seen.begin(), seen.end(), false);
  if (missing) throw lib::Error(fmt::format("FET did not place {} of the lessons", missing));
  return placed;
}

std::optional<Grid> GridOf(const Timetable& t, Whose whose, std::uint64_t id) {
  Grid grid;
  grid.Days = t.Week.DayNames();
  for (const std::string& period : t.Week.PeriodNames())
    grid.Rows.push_back({period, std::vector<Cell>(grid.Days.size())});
  for (const Placed& p : t.Lessons) {
    bool mine = whose == Whose::Class ? p.ClassID == id : p.TeacherID == id;
    if (!mine || p.Period >= static_cast<int>(grid.Rows.size()) ||
        p.Day >= static_cast<int>(grid.Days.size()))
      continue;
    grid.Title = whose == Whose::Class ? p.Class : p.Teacher;
    ++grid.Hours;
    Cell& cell = grid.Rows[p.Period].Cells[p.Day];
    // A well-formed timetable has one lesson per cell; should two share one, both are shown.
    if (!cell.Subject.empty()) cell.Subject += " / ";
    if (!cell.With.empty()) cell.With += " / ";
    cell.Subject += p.Subject;
    cell.With += whose == Whose::Class ? p.Teacher : p.Class;
  }
  if (grid.Hours == 0) return std::nullopt;
  return grid;
}

std::vector<Entry> EntriesOf(const Timetable& t, Whose whose) {
  std::map<std::uint64_t, Entry> by_id;
  for (const Placed& p : t.Lessons) {
    std::uint64_t id = whose == Whose::Class ? p.ClassID : p.TeacherID;
    Entry& e = by_id[id];
    e.ID = id;
    e.Name = whose == Whose::Class ? p.Class : p.Teacher;
    ++e.Hours;
  }
  std::vector<Entry> entries;
  for (auto& [id, e] : by_id) entries.push_back(std::move(e));
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.Name < b.Name; });
  return entries;
}

}  // namespace timetable
