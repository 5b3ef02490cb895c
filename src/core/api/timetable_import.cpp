/*
 * Takes a school's FET file in two steps: an upload that answers with a preview, and a
 * confirmation that imports. Both steps run the text through PlanOf, which reads it, checks it
 * against the limits and makes the plan. The preview stores nothing; the page carries the file's
 * text, and the confirmation reads that text from the form and plans it afresh. Any refusal ends
 * in Refuse, which shows the upload page with the reason.
 */
#include "core/api/timetable_import.h"

#include <fmt/format.h>
#include <boost/describe.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/api/fet_import.h"
#include "core/api/page.h"
#include "core/renderer/renderer.h"
#include "core/timetable/week.h"
#include "datasource/fet/fet.h"
#include "datasource/fet/plan.h"
#include "lib/result.h"

namespace api {
namespace {
using lib::http::Request;
using lib::http::Response;

// A file part up to this size is read from memory; the reader refuses larger files anyway.
constexpr std::size_t kMaxMemory = fet::kMaxFileBytes + 1;

// A line of the preview in two parts, used both for the reader's notes and for the rules with
// their weights.
struct Row {
  std::string What;
  std::string How;
};
BOOST_DESCRIBE_STRUCT(Row, (), (What, How))

struct ActivityRow {
  std::string Teacher, Class, Subject, Lessons;
  std::int64_t Hours = 0;
  // Copied from the plan, so that rows of activities taught together can be recognised.
  std::int64_t SharedGroup = 0;
};
BOOST_DESCRIBE_STRUCT(ActivityRow, (), (Teacher, Class, Subject, Lessons, Hours, SharedGroup))

struct AvailabilityRow {
  std::string Teacher;
  // How many periods the teacher is unavailable, not which ones.
  std::int64_t Unavailable = 0;
  std::int64_t MaxDays = 0;
};
BOOST_DESCRIBE_STRUCT(AvailabilityRow, (), (Teacher, Unavailable, MaxDays))

struct ImportPage {
  std::string Notice;  // why the file was refused
  // Shifting by 20 turns bytes into whole megabytes.
  std::int64_t MaxMegabytes = static_cast<std::int64_t>(fet::kMaxFileBytes >> 20);
  bool Preview = false;
  // Text is the file's full content, which the confirmation expects back in the field "fet".
  std::string FileName, Institution, Text;
  std::vector<std::string> Days, Periods;
  // Totals of the file; the New counts below are the part of them not found in the school yet.
  std::int64_t Teachers = 0, Classes = 0, Subjects = 0, Activities = 0;
  std::int64_t NewTeachers = 0, NewClasses = 0, NewSubjects = 0;
  std::vector<std::string> ExistingTeachers, ExistingClasses, ExistingSubjects;
  std::vector<Row> Mapped, LeftOut, Rules;
  std::vector<AvailabilityRow> Availability;
  std::vector<ActivityRow> Sample;
  std::int64_t MoreActivities = 0;
};
BOOST_DESCRIBE_STRUCT(ImportPage, (),
                      (Notice, MaxMegabytes, Preview, FileName, Institution, Text, Days, Periods,
                       Teachers, Classes, Subjects, Activities, NewTeachers, NewClasses,
                       NewSubjects, ExistingTeachers, ExistingClasses, ExistingSubjects, Mapped,
                       LeftOut, Rules, Availability, Sample, MoreActivities))

// The activities shown on the preview; the rest are counted.
constexpr std::size_t kSample = 40;

// The status is a parameter so that a refusal can show the same page under an error code.
void Render(Response& w, const ImportPage& page, int status = 200) {
  renderer::Render(w, "base", "timetable_import", page);
  w.SetStatus(status);
}

// Adds the full stop only where the reason has none, since reasons come from several sources. The
// page holds no preview, just the notice and the form.
void Refuse(Response& w, std::string reason) {
  ImportPage page;
  if (!reason.ends_with('.')) reason += '.';
  page.Notice = "The file was not imported: " + std::move(reason);
  Render(w, page, 400);
}

std::vector<Row> Rows(const std::vector<fet::Note>& notes) {
  std::vector<Row> rows;
  for (const fet::Note& n : notes) rows.push_back({n.What, n.How});
  return rows;
}

// Words the rules and counts the unavailable periods. A students' gaps rule of value 2 and weight
// 95 becomes "Students' gaps a week: at most 2" with "weight 95 %".
void AddAvailability(const fet::Plan& plan, ImportPage& page) {
  static const std::map<std::string_view, std::string_view> words = {
      {fet::kStudentsGapsWeek, "Students' gaps a week: at most {}"},
      {fet::kStudentsHoursDay, "Students' hours a day: at most {}"},
      {fet::kTeachersGapsWeek, "Teachers' gaps a week: at most {}"},
      {fet::kTeachersHoursDay, "Teachers' hours a day: at most {}"},
      {fet::kStudentsMinHoursDay, "Students' hours a day: at least {} on a day with lessons"},
      {fet::kTeachersMinHoursDay, "Teachers' hours a day: at least {} on a day with lessons"},
      {fet::kDifferentDays, "Lessons of an activity on different days, at least {} apart"}};
  // The lookup throws on a key missing from the table, so a new kind of rule needs its wording
  // added there. The format is picked at run time, hence fmt::runtime.
  for (const fet::Rule& r : plan.Rules)
    page.Rules.push_back({fmt::format(fmt::runtime(words.at(r.Key)), r.Value),
                          fmt::format("weight {} %", r.Weight)});
  for (const fet::Availability& a : plan.Availabilities)
    page.Availability.push_back(
        {a.Teacher, static_cast<std::int64_t>(a.Unavailable.size()), a.MaxDays});
}

// Fills the preview from the plan and from the names the school has already; it stores nothing.
ImportPage PreviewOf(const fet::Plan& plan, const Existing& existing) {
  ImportPage page;
  page.Preview = true;
  page.Institution = plan.Institution;
  page.Days = plan.Days;
  // Times is read by the same index as Periods, so it must be at least as long.
  for (std::size_t i = 0; i < plan.Periods.size(); ++i)
    page.Periods.push_back(
        fmt::format("{} {}–{}", plan.Periods[i], plan.Times[i].Starts, plan.Times[i].Ends));
  auto count = [](const auto& list) { return static_cast<std::int64_t>(list.size()); };
  page.Teachers = count(plan.Teachers);
  page.Classes = count(plan.Classes);
  page.Subjects = count(plan.Subjects);
  page.Activities = count(plan.Activities);
  page.ExistingTeachers.assign(existing.Teachers.begin(), existing.Teachers.end());
  page.ExistingClasses.assign(existing.Classes.begin(), existing.Classes.end());
  page.ExistingSubjects.assign(existing.Subjects.begin(), existing.Subjects.end());
  // Relies on the existing names being among the plan's: 30 teachers in the file with 12 known
  // leave 18 new ones.
  page.NewTeachers = page.Teachers - count(existing.Teachers);
  page.NewClasses = page.Classes - count(existing.Classes);
  page.NewSubjects = page.Subjects - count(existing.Subjects);
  page.Mapped = Rows(plan.Mapped);
  page.LeftOut = Rows(plan.LeftOut);
  AddAvailability(plan, page);
  for (std::size_t i = 0; i < plan.Activities.size() && i < kSample; ++i) {
    const fet::PlannedActivity& a = plan.Activities[i];
    page.Sample.push_back({a.Teacher, a.Class, a.Subject, a.Lessons, a.Hours, a.SharedGroup});
  }
  // With 100 activities 40 are shown and 60 counted here; with 25 the rest is 0.
  page.MoreActivities = page.Activities - count(page.Sample);
  return page;
}

// The most characters a stored name holds.
constexpr std::size_t kMaxName = 255;

// True for the second and later bytes of a UTF-8 character, whose top two bits are 10. Of the
// bytes C3 A9 for "é", the first is not one and the second is.
bool Continues(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Counts the bytes that begin a character, so "é" is one although it takes two bytes.
std::size_t Characters(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), std::not_fn(Continues)));
}

// The first characters of a long name, cut between characters.
std::string Start(std::string_view text) {
  // The limit of 40 is in bytes. If byte 40 is the second half of an "é", the end steps back to 39
  // and the character is left out whole.
  std::size_t end = std::min<std::size_t>(text.size(), 40);
  while (end > 0 && end < text.size() && Continues(text[end])) --end;
  return std::string(text.substr(0, end));
}

// The longest name of the file's teachers, subjects, years and groups.
std::string_view LongestName(const fet::File& file) {
  // Views into the file's own strings, so the result is valid only as long as the file is.
  std::vector<std::string_view> names(file.Teachers.begin(), file.Teachers.end());
  names.insert(names.end(), file.Subjects.begin(), file.Subjects.end());
  for (const fet::Year& y : file.Years) {
    names.push_back(y.Name);
    for (const fet::Group& g : y.Groups) names.push_back(g.Name);
  }
  // Compares by characters, as the limit is in characters; a name with more bytes may still be the
  // shorter one. Without any names the result is empty.
  auto longest = std::max_element(names.begin(), names.end(),
                                  [](auto a, auto b) { return Characters(a) < Characters(b); });
  return longest == names.end() ? std::string_view() : *longest;
}

// The file as solvia would store it, or why it cannot: FET's reader refuses it, a name is too
// long for solvia, or solvia's week cannot hold the file's.
lib::Result<fet::Plan, std::string> PlanOf(std::string_view text) {
  auto read = fet::Read(text);
  if (!read) return read.error();
  // One check of the longest name covers the others too, and it comes before a plan is made.
  if (std::string_view n = LongestName(*read); Characters(n) > kMaxName)
    return fmt::format("the name \"{}…\" is longer than {} characters", Start(n), kMaxName);
  fet::Plan plan = fet::MakePlan(*read);
  // Depends on the week stored at this moment, so a file that passed the preview can still be
  // refused on confirmation.
  if (auto problem = WeekOf(plan, timetable::LoadWeek(orm::currDB)).Problem())
    return "solvia's week cannot hold the file's: " + *problem;
  return plan;
}

}  // namespace

// GET shows the empty form. POST checks that a file is there and its size before reading its
// content, then plans it and shows the preview.
lib::http::Handler timetableImportHandler() {
  return [](Request& r, Response& w) {
    if (r.Method() == "GET") return Render(w, ImportPage{});
    const lib::http::FilePart* file =
        r.Multipart({.max_memory = kMaxMemory, .temp_dir = {}}).File("fet_file");
    // A form sent without choosing a file may still hold an empty part, so size 0 counts as no
    // file.
    if (!file || file->size == 0) return Refuse(w, "no FET file was chosen");
    if (file->size > fet::kMaxFileBytes)
      return Refuse(w, fmt::format("the file holds {} bytes; FET files of up to {} MB are read",
                                   file->size, fet::kMaxFileBytes >> 20));
    std::string text = file->InMemory() ? std::string(file->bytes) : file->Read();
    auto plan = PlanOf(text);
    if (!plan) return Refuse(w, plan.error());
    // The existing names are looked up for the preview's counts and lists; ImportPlan is not given
    // them later.
    ImportPage page = PreviewOf(*plan, FindExisting(orm::currDB, *plan));
    page.FileName = file->file_name;
    // Moved only now, after PlanOf has read it.
    page.Text = std::move(text);
    Render(w, page);
  };
}

// Trusts nothing from the preview: the text comes from the browser, so it is read and checked
// again before the import. A success redirects, so that a reload does not import twice.
lib::http::Handler timetableImportConfirmHandler() {
  return [](Request& r, Response& w) {
    const auto& form = r.Multipart({.max_memory = kMaxMemory, .temp_dir = {}});
    auto plan = PlanOf(form.Fields().Get("fet"));
    if (!plan) return Refuse(w, plan.error());
    ImportPlan(orm::currDB, *plan);
    seeOther(w, r, "/timetable");
  };
}

}  // namespace api
