/*
 * Builds the text of a FET input file from top to bottom and records alongside it which school
 * lessons each FET activity stands for. Activities are first gathered into units; each unit yields
 * one FET activity per lesson, and its position in FetFile::Lessons gives the activity its Id. The
 * constraints refer to activities by those Ids and to days, periods and teachers by name. So the
 * activities have to be written before the constraints on them, and a name must be escaped the
 * same way wherever it appears.
 */
#include "core/timetable/fet_file.h"

#include <fmt/format.h>

#include <iterator>
#include <map>
#include <numeric>
#include <set>

#include "lib/tmpl/escape.h"

namespace timetable {
namespace {

// The file format version of the FET that Debian ships; older files are converted on reading.
constexpr const char* kFetVersion = "6.8.5";

// Only the text is escaped; indent and tag go out as they are. Names written without this helper
// have to pass through EscapeXml first, or a name such as "A & B" would break the XML.
void Element(std::string& out, std::string_view indent, std::string_view tag,
             std::string_view text) {
  fmt::format_to(std::back_inserter(out), "{}<{}>{}</{}>\n", indent, tag, EscapeXml(text), tag);
}

void NamedList(std::string& out, std::string_view list, std::string_view count,
               const std::vector<std::string>& names, std::string_view item) {
  fmt::format_to(std::back_inserter(out), "<{0}>\n<{1}>{2}</{1}>\n", list, count, names.size());
  for (const std::string& name : names) {
    fmt::format_to(std::back_inserter(out), "<{}>\n", item);
    Element(out, "\t", "Name", name);
    fmt::format_to(std::back_inserter(out), "</{}>\n", item);
  }
  fmt::format_to(std::back_inserter(out), "</{}>\n\n", list);
}

// A time constraint: its weight, its own elements, and the closing FET expects.
void Constraint(std::string& out, std::string_view tag, int weight, std::string_view body = {}) {
  // The body goes in unescaped between the weight and the closing elements, so callers escape the
  // names in it and end it with a line break.
  fmt::format_to(std::back_inserter(out),
                 "<{0}>\n\t<Weight_Percentage>{1}</Weight_Percentage>\n{2}"
                 "\t<Active>true</Active>\n\t<Comments></Comments>\n</{0}>\n",
                 tag, weight, body);
}

// The activities in the order they are written: an ungrouped activity alone, a shared group as
// its members together (in the order they come).
std::vector<std::vector<const Lessons*>> Units(const School& school) {
  std::vector<std::vector<const Lessons*>> units;
  std::map<std::uint64_t, std::size_t> group_unit;
  for (const Lessons& a : school.Activities) {
    if (a.Group == 0) {
      units.push_back({&a});
      continue;
    }
    // The map holds each group's index in units. try_emplace offers the index of the unit about to
    // be added and keeps the old one for a known group: groups 0, 7, 0, 7 give three units, the
    // second holding the second and fourth activity.
    auto [at, fresh] = group_unit.try_emplace(a.Group, units.size());
    if (fresh) units.emplace_back();
    units[at->second].push_back(&a);
  }
  return units;
}

// Appends the activities to `out` but their spacing constraints to `spread`, because the
// activities list is still open here and constraints belong in a later section. The first member
// of a unit supplies the split, the subject and the activity named in the comment for all of them.
void WriteActivities(std::string& out, std::string& spread, FetFile& file, const School& school,
                     const Week& week) {
  const Rule& days_apart = week.Rules.DifferentDays;
  for (const auto& unit : Units(school)) {
    std::vector<int> split = unit.front()->Split();
    int total = std::accumulate(split.begin(), split.end(), 0);
    // The Ids of the unit's lessons run on from here. With 5 lessons recorded and a split of 2 and
    // 1, the Ids are 6 and 7, both with group Id 6 and total duration 3; a single lesson gets
    // group Id 0.
    std::size_t first = file.Lessons.size() + 1;
    // Sets, so a teacher or class that several members share is written once per FET activity.
    std::set<std::uint64_t> teachers, classes;
    for (const Lessons* a : unit) {
      teachers.insert(a->TeacherID);
      classes.insert(a->ClassID);
    }
    for (std::size_t k = 0; k < split.size(); ++k) {
      // Recorded before the text is written, so that the size of the list is already this
      // activity's 1-based Id.
      file.Lessons.push_back({unit, static_cast<int>(k), split[k]});
      out += "<Activity>\n";
      for (std::uint64_t t : teachers) Element(out, "\t", "Teacher", school.Teachers.at(t));
      Element(out, "\t", "Subject", school.Subjects.at(unit.front()->SubjectID));
      for (std::uint64_t c : classes) Element(out, "\t", "Students", school.Classes.at(c));
      fmt::format_to(std::back_inserter(out),
                     "\t<Duration>{}</Duration>\n\t<Total_Duration>{}</Total_Duration>\n"
                     "\t<Id>{}</Id>\n\t<Activity_Group_Id>{}</Activity_Group_Id>\n"
                     "\t<Active>true</Active>\n",
                     split[k], total, file.Lessons.size(), split.size() > 1 ? first : 0);
      Element(out, "\t", "Comments", fmt::format("solvia activity {}", unit.front()->ActivityID));
      out += "</Activity>\n";
    }
    // A single lesson has nothing to be spread from.
    if (split.size() < 2 || !days_apart.On()) continue;
    std::string body = fmt::format(
        "\t<Consecutive_If_Same_Day>true</Consecutive_If_Same_Day>\n"
        "\t<Number_of_Activities>{}</Number_of_Activities>\n",
        split.size());
    for (std::size_t k = 0; k < split.size(); ++k)
      body += fmt::format("\t<Activity_Id>{}</Activity_Id>\n", first + k);
    body += fmt::format("\t<MinDays>{}</MinDays>\n", days_apart.Min);
    Constraint(spread, "ConstraintMinDaysBetweenActivities", days_apart.Weight, body);
  }
}

// Each FET activity with a fixed lesson among its activities starts where that lesson is, for
// good: FET's preferred starting time at full weight, locked.
void WriteFixed(std::string& out, const FetFile& file, const School& school, const Week& week) {
  auto days = week.DayNames();
  auto periods = week.PeriodNames();
  for (std::size_t k = 0; k < file.Lessons.size(); ++k) {
    const FetLesson& l = file.Lessons[k];
    for (const Lessons* a : l.Activities) {
      // A fixed lesson of one member pins the whole FET activity; the first one found decides, as
      // the activity can start at one place only.
      auto fixed = school.Fixed.find({a->ActivityID, l.Lesson});
      if (fixed == school.Fixed.end()) continue;
      const Slot& at = fixed->second;
      // A slot outside this week would index past the day or period names, and a lesson must end
      // within the day: period 4 (0-based) with length 2 needs 6 periods. Such a lesson gets no
      // constraint and is left for FET to place.
      if (at.Day >= week.Days || at.Period + l.Length > week.PeriodCount()) break;
      Constraint(
          out, "ConstraintActivityPreferredStartingTime", 100,
          fmt::format("\t<Activity_Id>{}</Activity_Id>\n\t<Preferred_Day>{}</Preferred_Day>\n"
                      "\t<Preferred_Hour>{}</Preferred_Hour>\n"
                      "\t<Permanently_Locked>true</Permanently_Locked>\n",
                      k + 1, days[at.Day], periods[at.Period]));
      break;
    }
  }
}

void WriteTeacherLimits(std::string& out, const School& school, const Week& week) {
  auto days = week.DayNames();
  auto periods = week.PeriodNames();
  for (const auto& [teacher, slots] : school.Unavailable) {
    std::string body =
        fmt::format("\t<Teacher>{}</Teacher>\n", EscapeXml(school.Teachers.at(teacher)));
    // The count stands before the times in the XML, so the times are gathered separately and
    // counted as they pass the range check.
    int count = 0;
    std::string times;
    for (const Slot& s : slots) {
      if (s.Day >= week.Days || s.Period >= week.PeriodCount()) continue;
      ++count;
      times += fmt::format(
          "\t<Not_Available_Time>\n\t\t<Day>{}</Day>\n\t\t<Hour>{}</Hour>\n"
          "\t</Not_Available_Time>\n",
          days[s.Day], periods[s.Period]);
    }
    if (count == 0) continue;
    body += fmt::format("\t<Number_of_Not_Available_Times>{}</Number_of_Not_Available_Times>\n",
                        count) +
            times;
    Constraint(out, "ConstraintTeacherNotAvailableTimes", 100, body);
  }
  for (const auto& [teacher, most] : school.MaxDays) {
    // Zero or less sets no limit, and a limit of the whole week or more restricts nothing.
    if (most <= 0 || most >= week.Days) continue;
    Constraint(out, "ConstraintTeacherMaxDaysPerWeek", 100,
               fmt::format("\t<Teacher_Name>{}</Teacher_Name>\n"
                           "\t<Max_Days_Per_Week>{}</Max_Days_Per_Week>\n",
                           EscapeXml(school.Teachers.at(teacher)), most));
  }
}

void WriteRules(std::string& out, const Week& week) {
  const Rules& r = week.Rules;
  if (r.StudentsGaps.On())
    Constraint(out, "ConstraintStudentsMaxGapsPerWeek", r.StudentsGaps.Weight,
               fmt::format("\t<Max_Gaps>{}</Max_Gaps>\n", r.StudentsGaps.Max));
  if (r.TeachersGaps.On())
    Constraint(out, "ConstraintTeachersMaxGapsPerWeek", r.TeachersGaps.Weight,
               fmt::format("\t<Max_Gaps>{}</Max_Gaps>\n", r.TeachersGaps.Max));
  auto hours_day = [&](const Rule& rule, std::string_view who) {
    if (!rule.On()) return;
    // A maximum of all the day's periods restricts nothing and is left out. With 8 periods a day,
    // Max 6 and Min 2 write two constraints, Max 8 and Min 2 only the minimum.
    if (rule.Max < week.PeriodCount())
      Constraint(out, fmt::format("Constraint{}MaxHoursDaily", who), rule.Weight,
                 fmt::format("\t<Maximum_Hours_Daily>{}</Maximum_Hours_Daily>\n", rule.Max));
    if (rule.Min > 0)
      Constraint(out, fmt::format("Constraint{}MinHoursDaily", who), rule.Weight,
                 fmt::format("\t<Minimum_Hours_Daily>{}</Minimum_Hours_Daily>\n"
                             "\t<Allow_Empty_Days>true</Allow_Empty_Days>\n",
                             rule.Min));
  };
  hours_day(r.StudentsHoursDay, "Students");
  hours_day(r.TeachersHoursDay, "Teachers");
}

// Names come in the order of their IDs, as the map sorts them.
std::vector<std::string> NamesOf(const std::map<std::uint64_t, std::string>& names) {
  std::vector<std::string> out;
  for (const auto& [id, name] : names) out.push_back(name);
  return out;
}

}  // namespace

std::string EscapeXml(std::string_view text) {
  // XML 1.0 has no way to write the control characters other than tab and the line breaks.
  std::string clean(text);
  // The cast matters where char is signed: the bytes of UTF-8 letters would be negative there,
  // compare below 0x20 and turn into spaces.
  for (char& c : clean)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') c = ' ';
  // The HTML entities the template engine writes (&amp; &lt; &gt; &#34; &#39;) are XML's too.
  std::string out;
  lib::tmpl::EscapeHTML(clean, out);
  return out;
}

FetFile MakeFetFile(const School& school, const Week& week) {
  FetFile file;
  std::string& out = file.Text;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";
  fmt::format_to(std::back_inserter(out), "<fet version=\"{}\">\n\n<Mode>Official</Mode>\n\n",
                 kFetVersion);
  Element(out, "", "Institution_Name", school.Name);
  Element(out, "", "Comments", "Exported by solvia");
  out += "\n";
  NamedList(out, "Days_List", "Number_of_Days", week.DayNames(), "Day");
  NamedList(out, "Hours_List", "Number_of_Hours", week.PeriodNames(), "Hour");

  out += "<Subjects_List>\n";
  for (const auto& [id, name] : school.Subjects) {
    out += "<Subject>\n";
    Element(out, "\t", "Name", name);
    Element(out, "\t", "Comments", "");
    out += "</Subject>\n";
  }
  out += "</Subjects_List>\n\n<Activity_Tags_List>\n</Activity_Tags_List>\n\n<Teachers_List>\n";
  for (const auto& [id, name] : school.Teachers) {
    out += "<Teacher>\n";
    Element(out, "\t", "Name", name);
    out += "\t<Target_Number_of_Hours>0</Target_Number_of_Hours>\n";
    out += "\t<Qualified_Subjects>\n\t</Qualified_Subjects>\n";
    Element(out, "\t", "Comments", "");
    out += "</Teacher>\n";
  }
  out += "</Teachers_List>\n\n<Students_List>\n";
  for (const std::string& name : NamesOf(school.Classes)) {
    out += "<Year>\n";
    Element(out, "\t", "Name", name);
    out += "\t<Number_of_Students>0</Number_of_Students>\n";
    Element(out, "\t", "Comments", "");
    out += "\t<Number_of_Categories>0</Number_of_Categories>\n\t<Separator> </Separator>\n";
    out += "</Year>\n";
  }
  out += "</Students_List>\n\n<Activities_List>\n";
  std::string spread;
  WriteActivities(out, spread, file, school, week);
  out += "</Activities_List>\n\n<Buildings_List>\n</Buildings_List>\n\n";
  out += "<Rooms_List>\n</Rooms_List>\n\n<Time_Constraints_List>\n";
  Constraint(out, "ConstraintBasicCompulsoryTime", 100);
  out += spread;
  // Reads file.Lessons, so it has to come after WriteActivities.
  WriteFixed(out, file, school, week);
  WriteTeacherLimits(out, school, week);
  WriteRules(out, week);
  out += "</Time_Constraints_List>\n\n<Space_Constraints_List>\n";
  Constraint(out, "ConstraintBasicCompulsorySpace", 100);
  out += "</Space_Constraints_List>\n\n</fet>\n";
  return file;
}

}  // namespace timetable
