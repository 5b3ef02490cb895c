/*
 * Reads a FET timetable file, which is XML, into a File or gives one message that says why it is
 * refused. Read checks the size, the encoding, the XML and the root element, then hands the root
 * to ReadRoot. There the order matters: days, hours, teachers, subjects and students are read
 * before the activities and time constraints that are checked against them. The helpers give up
 * through Refuse, whose exception Read catches, so a partly filled File never gets out.
 */
#include "datasource/fet/fet.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <optional>
#include <regex>
#include <set>

#include "lib/unicode/unicode.h"

namespace fet {
namespace {

// Thrown inside the reader and turned into the refusal at its edge.
struct Refusal {
  std::string reason;
};

// Never returns, so code after a failed check can count on the check having passed, as IndexOf
// does with its iterator.
[[noreturn]] void Refuse(std::string reason) {
  throw Refusal{std::move(reason)};
}

// A missing child and an empty one both give an empty string, since pugixml answers a null node
// with empty text. Callers that must tell them apart test node.child first.
std::string TextOf(const pugi::xml_node& node, const char* child) {
  return node.child(child).text().get();
}

std::string Trimmed(std::string text) {
  // Only these four ASCII characters are cut, whatever the locale, so no byte of a longer UTF-8
  // character is lost.
  auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  auto first = std::find_if_not(text.begin(), text.end(), blank);
  text.erase(text.begin(), first);
  return text;
}

// The whole text must be a number: "95%" stops at the percent sign and gives nothing, as do an
// empty text and one with a space in front. Unlike strtod, from_chars does not depend on the
// locale's decimal point.
std::optional<double> Number(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A missing child is refused like an empty one, so callers test for optional elements before they
// call. A number too large for int is refused through ec.
int Whole(const pugi::xml_node& node, const char* child, std::string_view where) {
  std::string text = Trimmed(TextOf(node, child));
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size())
    Refuse(fmt::format("{}: {} is \"{}\", not a whole number", where, child, text));
  return value;
}

// FET 5 and 6 of any minor version and build ("5.41.0", "5.27.3-algeria9", "6.0.4").
void CheckVersion(const pugi::xml_node& root) {
  std::string version = root.attribute("version").value();
  static const std::regex known(R"((5|6)\.[0-9]+\.[0-9]+(-[A-Za-z0-9_.-]*)?)");
  if (version.empty()) Refuse("the file names no FET version");
  // regex_match must cover the whole text, so "5.41" is refused for want of a third part and
  // "7.0.0" for its first digit.
  if (!std::regex_match(version, known))
    Refuse(
        fmt::format("the file is from FET version \"{}\"; files of FET 5 and 6 are read", version));
  std::string mode = Trimmed(TextOf(root, "Mode"));
  // A file without a Mode element passes.
  if (!mode.empty() && mode != "Official")
    Refuse(fmt::format("the file is in FET's \"{}\" mode; only the official mode is read", mode));
}

// Keeps the names in file order and untrimmed. IndexOf turns a day or hour into its position in
// these lists, which is only unambiguous because a repeated name is refused here.
std::vector<std::string> Names(const pugi::xml_node& list, const char* item,
                               std::string_view what) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (auto node : list.children(item)) {
    std::string name = TextOf(node, "Name");
    if (name.empty()) Refuse(fmt::format("a {} has no name", what));
    if (!seen.insert(name).second) Refuse(fmt::format("the {} \"{}\" is listed twice", what, name));
    names.push_back(std::move(name));
  }
  return names;
}

std::vector<Year> ReadYears(const pugi::xml_node& list) {
  std::vector<Year> years;
  for (auto y : list.children("Year")) {
    Year year{TextOf(y, "Name"), {}};
    for (auto g : y.children("Group")) {
      Group group{TextOf(g, "Name"), {}};
      for (auto s : g.children("Subgroup")) group.Subgroups.push_back(TextOf(s, "Name"));
      year.Groups.push_back(std::move(group));
    }
    years.push_back(std::move(year));
  }
  return years;
}

// Every students set the file declares (years, groups, subgroups; a group or subgroup may appear
// under several years).
std::set<std::string> StudentSets(const std::vector<Year>& years) {
  std::set<std::string> sets;
  for (const Year& y : years) {
    sets.insert(y.Name);
    for (const Group& g : y.Groups) {
      sets.insert(g.Name);
      sets.insert(g.Subgroups.begin(), g.Subgroups.end());
    }
  }
  return sets;
}

// The names that activities and time constraints may refer to, gathered once in ReadRoot. Lookups
// compare the exact text, so a name that differs by a space is unknown.
struct Known {
  std::set<std::string> teachers, subjects, students;
};

// Only the text "false" makes a node inactive; a missing element counts as active.
bool Active(const pugi::xml_node& node) {
  return Trimmed(TextOf(node, "Active")) != "false";
}

Activity ReadActivity(const pugi::xml_node& a, const Known& known) {
  Activity out;
  // Read first because the messages that follow name the activity by its id.
  out.Id = Whole(a, "Id", "an activity");
  std::string where = fmt::format("activity {}", out.Id);
  // Both group elements are optional: without them the activity gets group 0 and its own duration
  // as the total.
  out.GroupId = a.child("Activity_Group_Id") ? Whole(a, "Activity_Group_Id", where) : 0;
  out.Duration = Whole(a, "Duration", where);
  out.TotalDuration = a.child("Total_Duration") ? Whole(a, "Total_Duration", where) : out.Duration;
  out.Active = Active(a);
  // The upper limit, the number of hours in a day, is checked in ReadRoot.
  if (out.Duration < 1) Refuse(fmt::format("{} lasts {} periods", where, out.Duration));
  out.Subject = TextOf(a, "Subject");
  if (!known.subjects.contains(out.Subject))
    Refuse(
        fmt::format("{} has the subject \"{}\", which the file does not list", where, out.Subject));
  for (auto t : a.children("Teacher")) {
    // Stored before it is checked; a refusal throws the whole activity away, so an unknown name
    // does not stay behind.
    out.Teachers.push_back(t.text().get());
    if (!known.teachers.contains(out.Teachers.back()))
      Refuse(fmt::format("{} has the teacher \"{}\", whom the file does not list", where,
                         out.Teachers.back()));
  }
  for (auto s : a.children("Students")) {
    out.Students.push_back(s.text().get());
    if (!known.students.contains(out.Students.back()))
      Refuse(fmt::format("{} is for the students \"{}\", whom the file does not list", where,
                         out.Students.back()));
  }
  return out;
}

// Gives the position counted from zero: with the days Mon, Tue and Wed, "Tue" gives 1.
int IndexOf(const std::vector<std::string>& names, const std::string& name, std::string_view what,
            std::string_view where) {
  auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end())
    Refuse(fmt::format("{} names the {} \"{}\", which the week does not have", where, what, name));
  return static_cast<int>(it - names.begin());
}

// All of these go into the single Value of a constraint. Should a constraint hold several, the
// last in this order stays.
constexpr const char* kValueFields[] = {"Max_Days_Per_Week", "Max_Gaps", "Maximum_Hours_Daily",
                                        "Minimum_Hours_Daily", "MinDays"};

// One function reads every kind of time constraint: it takes the elements it knows where they are
// present and leaves the rest of the result as it was initialized. The file's days and hours must
// already be filled in, as the slots are looked up in them.
TimeConstraint ReadConstraint(const pugi::xml_node& c, const File& file, const Known& known) {
  TimeConstraint out;
  out.Kind = c.name();
  std::string weight = Trimmed(TextOf(c, "Weight_Percentage"));
  // Only ConstraintBasicCompulsoryTime may lack a weight, and a weight it does give must still lie
  // between 0 and 100. NaN, which from_chars accepts, fails both comparisons and is refused.
  if (auto w = Number(weight); w && *w >= 0 && *w <= 100)
    out.Weight = *w;
  else if (!weight.empty() || out.Kind != "ConstraintBasicCompulsoryTime")
    Refuse(fmt::format("a {} has the weight \"{}\", not a percentage", out.Kind, weight));
  out.Active = Active(c);
  // The availability of a teacher names them under Teacher, most others under Teacher_Name.
  out.Teacher = TextOf(c, c.child("Teacher_Name") ? "Teacher_Name" : "Teacher");
  out.Students = TextOf(c, "Students");
  // An empty name means that the constraint names no teacher, so it is not looked up.
  if (!out.Teacher.empty() && !known.teachers.contains(out.Teacher))
    Refuse(fmt::format("a {} is for the teacher \"{}\", whom the file does not list", out.Kind,
                       out.Teacher));
  if (!out.Students.empty() && !known.students.contains(out.Students))
    Refuse(fmt::format("a {} is for the students \"{}\", whom the file does not list", out.Kind,
                       out.Students));
  for (auto slot : c.children()) {
    std::string_view tag = slot.name();
    if (tag != "Not_Available_Time" && tag != "Break_Time") continue;
    out.Slots.push_back({IndexOf(file.Days, TextOf(slot, "Day"), "day", out.Kind),
                         IndexOf(file.Hours, TextOf(slot, "Hour"), "hour", out.Kind)});
  }
  for (auto id : c.children("Activity_Id")) {
    auto value = Number(Trimmed(id.text().get()));
    if (!value) Refuse(fmt::format("a {} names an activity \"{}\"", out.Kind, id.text().get()));
    out.Activities.push_back(static_cast<int>(*value));
  }
  out.AllowEmptyDays = Trimmed(TextOf(c, "Allow_Empty_Days")) == "true";
  for (const char* field : kValueFields)
    if (c.child(field)) out.Value = Whole(c, field, out.Kind);
  return out;
}

File ReadRoot(const pugi::xml_node& root) {
  CheckVersion(root);
  File file;
  file.Version = root.attribute("version").value();
  file.Institution = TextOf(root, "Institution_Name");
  file.Days = Names(root.child("Days_List"), "Day", "day");
  file.Hours = Names(root.child("Hours_List"), "Hour", "hour");
  // A missing list reads as an empty one, so this also catches a file without Days_List or
  // Hours_List.
  if (file.Days.empty() || file.Hours.empty()) Refuse("the file has no days or no hours");
  file.Teachers = Names(root.child("Teachers_List"), "Teacher", "teacher");
  file.Subjects = Names(root.child("Subjects_List"), "Subject", "subject");
  file.Years = ReadYears(root.child("Students_List"));
  Known known{{file.Teachers.begin(), file.Teachers.end()},
              {file.Subjects.begin(), file.Subjects.end()},
              StudentSets(file.Years)};
  std::set<int> ids;
  for (auto a : root.child("Activities_List").children("Activity")) {
    file.Activities.push_back(ReadActivity(a, known));
    // With six hours in a day, an activity of seven periods is refused, whether it is active or
    // not.
    if (file.Activities.back().Duration > static_cast<int>(file.Hours.size()))
      Refuse(fmt::format("activity {} lasts {} periods, and a day has {}",
                         file.Activities.back().Id, file.Activities.back().Duration,
                         file.Hours.size()));
    if (!ids.insert(file.Activities.back().Id).second)
      Refuse(fmt::format("two activities have the id {}", file.Activities.back().Id));
  }
  for (auto c : root.child("Time_Constraints_List").children())
    file.TimeConstraints.push_back(ReadConstraint(c, file, known));
  // Space constraints are only counted. The iterators can't be subtracted, so distance walks the
  // list.
  auto space = root.child("Space_Constraints_List").children();
  file.SpaceConstraints = static_cast<std::size_t>(std::distance(space.begin(), space.end()));
  return file;
}

// The offset of the first byte that is not UTF-8, or npos.
std::size_t NotUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    auto d = lib::unicode::Decode(text.substr(at));
    if (!d.Valid()) return at;
    at += d.length;
  }
  return std::string_view::npos;
}

}  // namespace

lib::Result<File, std::string> Read(std::string_view text) {
  if (text.size() > kMaxFileBytes)
    return fmt::format("the file holds {} bytes; FET files of up to {} MB are read", text.size(),
                       kMaxFileBytes >> 20);
  // Checked before parsing, because pugixml is told the encoding and does not validate the bytes
  // itself.
  if (std::size_t bad = NotUtf8(text); bad != std::string_view::npos)
    return fmt::format("the file is not UTF-8 text, as FET writes it (byte {})", bad);
  pugi::xml_document doc;
  // parse_ws_pcdata_single keeps blank text that is an element's only child, so a name made of a
  // space is not read as empty. Blanks between elements are still dropped, which the loops over
  // all children in ReadRoot need, as they take each child for a constraint.
  auto parsed =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
                      pugi::encoding_utf8);
  if (!parsed)
    return fmt::format("the file is not XML ({} at byte {})", parsed.description(), parsed.offset);
  pugi::xml_node root = doc.document_element();
  if (std::string_view(root.name()) != "fet")
    return fmt::format("the file is XML but not FET's: its root is <{}>, not <fet>", root.name());
  // Only a Refusal becomes a message; other exceptions, such as a failed allocation, pass through
  // to the caller.
  try {
    return ReadRoot(root);
  } catch (const Refusal& r) {
    return r.reason;
  }
}

}  // namespace fet
