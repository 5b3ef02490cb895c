#include "core/timetable/fet_file.h"

#include <fmt/format.h>

#include <iterator>

#include "lib/tmpl/escape.h"

namespace timetable {
namespace {

// The file format version of the FET that Debian ships; older files are converted on reading.
constexpr const char* kFetVersion = "6.8.5";

void Element(std::string& out, std::string_view indent, std::string_view tag,
             std::string_view text) {
  fmt::format_to(std::back_inserter(out), "{}<{}>{}</{}>\n", indent, tag, EscapeXml(text), tag);
}

void WriteWeek(std::string& out, const Week& week) {
  auto days = week.DayNames();
  fmt::format_to(std::back_inserter(out), "<Days_List>\n<Number_of_Days>{}</Number_of_Days>\n",
                 days.size());
  for (const std::string& day : days) {
    out += "<Day>\n";
    Element(out, "\t", "Name", day);
    out += "</Day>\n";
  }
  out += "</Days_List>\n\n";
  auto periods = week.PeriodNames();
  fmt::format_to(std::back_inserter(out), "<Hours_List>\n<Number_of_Hours>{}</Number_of_Hours>\n",
                 periods.size());
  for (const std::string& period : periods) {
    out += "<Hour>\n";
    Element(out, "\t", "Name", period);
    out += "</Hour>\n";
  }
  out += "</Hours_List>\n\n";
}

void Constraint(std::string& out, std::string_view tag, std::string_view body = {}) {
  fmt::format_to(std::back_inserter(out),
                 "<{0}>\n\t<Weight_Percentage>100</Weight_Percentage>\n{1}"
                 "\t<Active>true</Active>\n\t<Comments></Comments>\n</{0}>\n",
                 tag, body);
}

}  // namespace

std::string EscapeXml(std::string_view text) {
  // XML 1.0 has no way to write the control characters other than tab and the line breaks.
  std::string clean(text);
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
  WriteWeek(out, week);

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
  for (const auto& [id, name] : school.Classes) {
    out += "<Year>\n";
    Element(out, "\t", "Name", name);
    out += "\t<Number_of_Students>0</Number_of_Students>\n";
    Element(out, "\t", "Comments", "");
    out += "\t<Number_of_Categories>0</Number_of_Categories>\n\t<Separator> </Separator>\n";
    out += "</Year>\n";
  }
  out += "</Students_List>\n\n<Activities_List>\n";

  std::string spread;
  for (const Lessons& a : school.Activities) {
    std::size_t group = file.Lessons.size() + 1;
    for (int h = 0; h < a.Hours; ++h) {
      file.Lessons.push_back({a.ActivityID, a.TeacherID, a.ClassID, a.SubjectID});
      out += "<Activity>\n";
      Element(out, "\t", "Teacher", school.Teachers.at(a.TeacherID));
      Element(out, "\t", "Subject", school.Subjects.at(a.SubjectID));
      Element(out, "\t", "Students", school.Classes.at(a.ClassID));
      fmt::format_to(std::back_inserter(out),
                     "\t<Duration>1</Duration>\n\t<Total_Duration>{}</Total_Duration>\n"
                     "\t<Id>{}</Id>\n\t<Activity_Group_Id>{}</Activity_Group_Id>\n"
                     "\t<Active>true</Active>\n",
                     a.Hours, file.Lessons.size(), a.Hours > 1 ? group : 0);
      Element(out, "\t", "Comments", fmt::format("solvia activity {}", a.ActivityID));
      out += "</Activity>\n";
    }
    if (a.Hours < 2) continue;
    fmt::format_to(std::back_inserter(spread),
                   "<ConstraintMinDaysBetweenActivities>\n"
                   "\t<Weight_Percentage>95</Weight_Percentage>\n"
                   "\t<Consecutive_If_Same_Day>true</Consecutive_If_Same_Day>\n"
                   "\t<Number_of_Activities>{}</Number_of_Activities>\n",
                   a.Hours);
    for (int h = 0; h < a.Hours; ++h)
      fmt::format_to(std::back_inserter(spread), "\t<Activity_Id>{}</Activity_Id>\n", group + h);
    spread +=
        "\t<MinDays>1</MinDays>\n\t<Active>true</Active>\n\t<Comments></Comments>\n"
        "</ConstraintMinDaysBetweenActivities>\n";
  }
  out += "</Activities_List>\n\n<Buildings_List>\n</Buildings_List>\n\n";
  out += "<Rooms_List>\n</Rooms_List>\n\n<Time_Constraints_List>\n";
  Constraint(out, "ConstraintBasicCompulsoryTime");
  out += spread;
  out += "</Time_Constraints_List>\n\n<Space_Constraints_List>\n";
  Constraint(out, "ConstraintBasicCompulsorySpace");
  out += "</Space_Constraints_List>\n\n</fet>\n";
  return file;
}

}  // namespace timetable
