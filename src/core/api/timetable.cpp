/*
 * Serves the timetable page, its week form, the start, cancelling and progress of a generation,
 * the class and teacher grids, and the files of a timetable. Handlers that change something
 * redirect to /timetable on success and draw the page themselves through RenderPage on a refusal,
 * so that its text appears at once. The week form makes a round trip: ShowWeek writes a Week into
 * rows, WeekFromForm reads them back, and both walk kRuleFields. The state of a run comes from the
 * generation of this process, the lock in the database and the last stored outcome, in that order.
 */
#include "core/api/timetable.h"

#include <fmt/format.h>
#include <boost/describe.hpp>
#include <boost/json.hpp>

#include <charconv>

#include "core/api/json_reply.h"
#include "core/api/language.h"
#include "core/api/notice.h"
#include "core/api/page.h"
#include "core/api/shield.h"
#include "core/api/timetable_adjust.h"
#include "core/config/config.h"
#include "core/renderer/renderer.h"
#include "core/timetable/changes.h"
#include "core/timetable/fet_file.h"
#include "core/timetable/generate.h"
#include "lib/http/file_server.h"
#include "lib/http/router.h"

namespace api {
namespace {
using lib::http::Request;
using lib::http::Response;

// Empty rows the week form offers below the periods there are, to add periods without script.
constexpr int kSparePeriods = 2;

struct PeriodRow {
  std::int64_t Index = 0;   // form key suffix
  std::int64_t Number = 0;  // for people, from 1
  std::string Starts, Ends;
};
// Boost.Describe finds members by this list alone, so a field added to the struct must be added
// here too; the same goes for the lists below.
BOOST_DESCRIBE_STRUCT(PeriodRow, (), (Index, Number, Starts, Ends))

struct RuleRow {
  std::string Key;  // form keys "<Key>_weight", "<Key>_min", "<Key>_max"
  std::string Label;
  std::string Bound;  // what the numbers mean
  std::int64_t Weight = 0, Min = 0, Max = 0;
  bool HasMin = false, HasMax = false;
};
BOOST_DESCRIBE_STRUCT(RuleRow, (), (Key, Label, Bound, Weight, Min, Max, HasMin, HasMax))

struct TimetablePage {
  std::int64_t Days = 0;
  std::int64_t MaxDays = timetable::Week::kMaxDays;
  std::int64_t Limit = 0;
  std::int64_t MaxLimit = timetable::Week::kMaxLimit;
  std::vector<PeriodRow> Periods;
  std::vector<RuleRow> Rules;
  std::string Notice;               // a refusal or a week that cannot be
  std::vector<std::string> Causes;  // every cause a refusal names
  // "running", "failed" or another state stored with the last outcome; empty when nothing was ever
  // run.
  std::string State;
  std::string Message;
  // Filled only while a run of this process is going on; Details holds the stored lines of a last
  // run that did not end as "done".
  std::vector<std::string> Lines;
  std::vector<std::string> Details;
  std::int64_t ActivityCount = 0;
  std::int64_t LessonCount = 0;
  // Worked out from the school as it is now, for the next generation, while LeftOut further down
  // belongs to the latest timetable.
  std::vector<timetable::LeftOut> WillLeaveOut;
  bool HasTimetable = false;
  std::string GeneratedAt;
  std::string Seconds;
  std::vector<timetable::Entry> Classes;
  std::vector<timetable::Entry> Teachers;
  std::vector<timetable::LeftOut> LeftOut;
  PageNotice Done;         // a change made
  bool Generated = false;  // the latest timetable is FET's own, not changed by hand
  AdjustPanel Adjust;
};
BOOST_DESCRIBE_STRUCT(TimetablePage, (),
                      (Days, MaxDays, Limit, MaxLimit, Periods, Rules, Notice, Causes, State,
                       Message, Lines, Details, ActivityCount, LessonCount, WillLeaveOut,
                       HasTimetable, GeneratedAt, Seconds, Classes, Teachers, LeftOut, Done,
                       Generated, Adjust))

struct RuleField {
  // One rule of the week form. The member pointer lets one table serve both showing and reading,
  // so a new rule needs only a new row here. The labels stay untranslated in the table, because it
  // is constexpr and the language is known only when ShowWeek calls tr.
  const char* key;
  std::string_view label;  // msgids
  std::string_view bound;
  timetable::Rule timetable::Rules::*rule;
  bool has_min, has_max;
};
constexpr RuleField kRuleFields[] = {
    {"students_gaps", textId("Students' gaps a week"),
     textId("at most this many free periods between lessons"), &timetable::Rules::StudentsGaps,
     false, true},
    {"students_hours_day", textId("Students' hours a day"),
     textId("between these numbers on a day with lessons"), &timetable::Rules::StudentsHoursDay,
     true, true},
    {"teachers_gaps", textId("Teachers' gaps a week"),
     textId("at most this many free periods between lessons"), &timetable::Rules::TeachersGaps,
     false, true},
    {"teachers_hours_day", textId("Teachers' hours a day"),
     textId("between these numbers on a day with lessons"), &timetable::Rules::TeachersHoursDay,
     true, true},
    {"different_days", textId("Lessons of an activity on different days"),
     textId("at least this many days between them"), &timetable::Rules::DifferentDays, true, false},
};

timetable::Store store() {
  return timetable::Store(orm::currDB);
}

// The owner is worked out once, so every lock object made in this process carries the same one.
timetable::GenerationLock lock() {
  static const std::string owner = timetable::ThisServer();
  return timetable::GenerationLock(orm::currDB, owner);
}

bool WantsJson(const Request& r) {
  return r.Header("Accept").find("application/json") != std::string_view::npos;
}

// The form's whole number, or nullopt.
std::optional<int> Number(std::string_view text) {
  // The whole text must be a number: "12" gives 12, while "", "12 ", "+5", "4.5" and a number too
  // large for int give nullopt.
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void ShowWeek(TimetablePage& page, const timetable::Week& week) {
  page.Days = week.Days;
  page.Limit = week.Limit;
  // A week of 6 periods gets 8 rows; close to kMaxPeriods the spare rows are cut so that the form
  // never offers more than that.
  int rows = std::min(week.PeriodCount() + kSparePeriods, timetable::Week::kMaxPeriods);
  for (int p = 0; p < rows; ++p) {
    PeriodRow row{p, p + 1, "", ""};
    if (p < week.PeriodCount()) {
      row.Starts = week.Periods[p].Starts;
      row.Ends = week.Periods[p].Ends;
    }
    page.Periods.push_back(std::move(row));
  }
  for (const RuleField& f : kRuleFields) {
    const timetable::Rule& rule = week.Rules.*f.rule;
    page.Rules.push_back(
        {f.key, tr(f.label), tr(f.bound), rule.Weight, rule.Min, rule.Max, f.has_min, f.has_max});
  }
}

// Fills in the state of the current or last run. The run of this process is asked first because
// only it has live lines to show; a lock held otherwise means another server is at work, and only
// then does the stored outcome count.
void ShowRun(TimetablePage& page, const timetable::Store& s) {
  auto status = timetable::Generation().Status();
  if (status.State == timetable::RunState::Running) {
    page.State = "running";
    page.Lines = status.Lines;
    return;
  }
  if (lock().Holder()) {
    page.State = "running";
    page.Message = tr("A timetable is being generated on another server.");
    return;
  }
  auto outcome = s.LastOutcome();
  if (!outcome) return;
  page.State = outcome->State;
  page.Message = outcome->Message;
  if (outcome->State == "running") {
    // No live server holds the lock: the one that started this run stopped.
    page.State = "failed";
    page.Message =
        tr("The server generating the last timetable stopped before FET finished; the previous "
           "timetable stays.");
  }
  // This tests the stored state, not page.State, so a run cut off by a stopped server shows its
  // lines as well.
  if (outcome->State != "done") page.Details = outcome->Lines;
}

// Draws the whole page. The first line of `notice` is the refusal, each further line one cause.
// `shown` is a week that was refused, so the user's entries stay in the form; without it the saved
// week is loaded.
void RenderPage(Response& w, std::string notice, const timetable::Week* shown = nullptr,
                PageNotice done = {}) {
  auto s = store();
  TimetablePage page;
  timetable::Week week = shown ? *shown : timetable::LoadWeek(orm::currDB);
  ShowWeek(page, week);
  std::string_view text = notice;
  // "No\nA\nB" gives the notice "No" and the causes "A" and "B". Without a line break nl is npos,
  // substr takes the whole text and the loop does not run.
  auto nl = text.find('\n');
  page.Notice = std::string(text.substr(0, nl));
  while (nl != std::string_view::npos) {
    text.remove_prefix(nl + 1);
    nl = text.find('\n');
    page.Causes.emplace_back(text.substr(0, nl));
  }
  ShowRun(page, s);
  page.Done = std::move(done);

  // Loaded afresh, so these counts describe what the next generation would place, which may differ
  // from the latest timetable below.
  timetable::School school = timetable::LoadSchool(orm::currDB);
  page.ActivityCount = static_cast<std::int64_t>(school.Activities.size());
  page.LessonCount = school.TotalHours();
  page.WillLeaveOut = school.Left;

  if (auto t = s.Latest()) {
    page.HasTimetable = true;
    page.GeneratedAt = t->GeneratedAt;
    page.Seconds = fmt::format("{:.1f}", t->Seconds);
    page.Classes = timetable::EntriesOf(*t, timetable::Whose::Class);
    page.Teachers = timetable::EntriesOf(*t, timetable::Whose::Teacher);
    page.LeftOut = t->Left;
    // Files kept with a timetable are the sign that it came from FET.
    page.Generated = !s.Files(t->ID).empty();
    page.Adjust = adjustPanel(*t, school);
  }
  renderer::Render(w, "base", "timetable", page);
}

// The week as the form gives it: days, limit, the periods with both times (a row left empty is
// no period) and the rules.
timetable::Week WeekFromForm(const Request& r) {
  timetable::Week week;
  // A missing or unreadable number becomes 0 here and -1 in the rules, which overwrites the
  // defaults of a new Week instead of quietly keeping them.
  week.Days = Number(r.FormValue("days")).value_or(0);
  week.Limit = Number(r.FormValue("limit")).value_or(0);
  // Any periods a new Week starts with must go, or the form's would be added behind them.
  week.Periods.clear();
  // Reads past kMaxPeriods, so a form with slightly too many rows yields a week with too many
  // periods instead of losing the last ones unnoticed.
  for (int p = 0; p < timetable::Week::kMaxPeriods + kSparePeriods; ++p) {
    std::string starts(r.FormValue(fmt::format("period_starts_{}", p)));
    std::string ends(r.FormValue(fmt::format("period_ends_{}", p)));
    // Skipping closes gaps: with rows 0, 1 and 3 filled, row 3 becomes the third period. A row
    // with just one time is kept, its other time empty, for Problem() to judge.
    if (starts.empty() && ends.empty()) continue;
    week.Periods.push_back({starts, ends});
  }
  for (const RuleField& f : kRuleFields) {
    timetable::Rule& rule = week.Rules.*f.rule;
    rule.Weight = Number(r.FormValue(fmt::format("{}_weight", f.key))).value_or(-1);
    // A bound the rule does not have is not read from the form and keeps the value a new Week
    // gives it.
    if (f.has_min) rule.Min = Number(r.FormValue(fmt::format("{}_min", f.key))).value_or(-1);
    if (f.has_max) rule.Max = Number(r.FormValue(fmt::format("{}_max", f.key))).value_or(-1);
  }
  return week;
}

// The school for the next generation: with "around" the locked lessons of the latest timetable
// stay where they are, with "changed" every lesson that did not change; and how it was made.
std::pair<timetable::School, timetable::Origin> SchoolToGenerate(const Request& r,
                                                                 const timetable::Week& week) {
  timetable::School school = timetable::LoadSchool(orm::currDB);
  std::string around(r.FormValue("around"));
  // Without "around", or when there is no timetable yet, nothing is fixed and the origin stays
  // empty: a plain generation.
  auto latest = around.empty() ? std::nullopt : store().Latest();
  if (!latest) return {std::move(school), {}};
  // Any value other than "changed" keeps the locked lessons only. The notes below count
  // school.Fixed, so it must be filled before them, and the school moved out after them.
  school.Fixed = timetable::Kept(*latest, school, week, around == "changed");
  std::string note =
      around == "changed"
          ? tr("Generated placing only what changed ({1} lessons kept)",
               {std::to_string(school.Fixed.size())})
          : tr("Generated around {1} locked lessons", {std::to_string(school.Fixed.size())});
  return {std::move(school), {note, latest->ID}};
}

// Makes the browser save the reply under this name instead of showing it.
void Attachment(Response& w, std::string_view name) {
  w.SetHeader("Content-Disposition", fmt::format("attachment; filename=\"{}\"", name));
}

}  // namespace

// `teacher` chooses which ID of each lesson `id` is compared with. Each call fetches the latest
// timetable again, so asking for many records in a loop repeats that work.
bool inLatestTimetable(bool teacher, std::uint64_t id) {
  auto t = store().Latest();
  if (!t) return false;
  for (const timetable::Placed& p : t->Lessons)
    if ((teacher ? p.TeacherID : p.ClassID) == id) return true;
  return false;
}

lib::http::Handler timetableHandler() {
  return [](Request& r, Response& w) {
    // Taken before the page is written, since takeNotice works on the response as well.
    PageNotice done = takeNotice(r, w);
    RenderPage(w, "", nullptr, std::move(done));
  };
}

lib::http::Handler timetableVersionHandler() {
  return [](Request& r, Response& w) {
    auto outcome = goBack(r);
    // The first alternative is the notice of a change made, the second the text of a refusal. The
    // notice outlives the redirect through setNotice, and timetableHandler picks it up;
    // redirecting also keeps a reload from repeating the change.
    if (outcome.index() == 0) {
      setNotice(w, std::get<0>(outcome));
      return seeOther(w, r, "/timetable");
    }
    w.SetStatus(409);
    RenderPage(w, std::get<1>(outcome));
  };
}

lib::http::Handler timetableWeekHandler() {
  return [](Request& r, Response& w) {
    timetable::Week week = WeekFromForm(r);
    // A refused week is not saved; it goes back into the form as it was typed.
    if (auto problem = week.Problem()) return RenderPage(w, *problem, &week);
    timetable::SaveWeek(orm::currDB, week);
    seeOther(w, r, "/timetable");
  };
}

lib::http::Handler timetableGenerateHandler() {
  return [](Request& r, Response& w) {
    timetable::Week week = timetable::LoadWeek(orm::currDB);
    auto [school, origin] = SchoolToGenerate(r, week);
    // An empty result means the run has started. A script is told so in JSON and can follow it
    // through timetableStatusHandler; a plain form gets the page, with the refusal if there is
    // one.
    auto refused = timetable::StartGeneration(timetable::Generation(), school, week, store(),
                                              lock(), "fet-cl", origin);
    if (WantsJson(r))
      return writeJSON(w, {{"started", !refused}, {"message", refused.value_or("")}});
    if (refused) return RenderPage(w, *refused);
    seeOther(w, r, "/timetable");
  };
}

lib::http::Handler timetableCancelHandler() {
  return [](Request& r, Response& w) {
    bool cancelled = timetable::Generation().Cancel();
    if (WantsJson(r)) return writeJSON(w, {{"cancelled", cancelled}});
    seeOther(w, r, "/timetable");
  };
}

lib::http::Handler timetableStatusHandler() {
  // Reports the generation of this process only; unlike ShowRun it looks at neither the lock nor
  // the stored outcome.
  return [](Request&, Response& w) {
    auto status = timetable::Generation().Status();
    boost::json::array lines(status.Lines.begin(), status.Lines.end());
    boost::json::array details(status.Details.begin(), status.Details.end());
    writeJSON(w, {{"state", timetable::NameOf(status.State)},
                  {"elapsed", std::round(status.Elapsed * 10) / 10},
                  {"limit", status.Limit},
                  {"placed", status.Placed},
                  {"most", status.Most},
                  {"total", status.Total},
                  {"lines", lines},
                  {"details", details},
                  {"message", status.Message}});
  };
}

lib::http::Handler timetableClassHandler() {
  return timetableGridHandler(timetable::Whose::Class);
}

lib::http::Handler timetableTeacherHandler() {
  return timetableGridHandler(timetable::Whose::Teacher);
}

lib::http::Handler timetableFileHandler() {
  return [](Request& r, Response& w) {
    auto s = store();
    auto t = s.Latest();
    std::string name(r.Var("name"));
    // Only a file kept with the latest timetable: the name is looked up, never a path.
    auto text = t ? s.File(t->ID, name) : std::nullopt;
    // No timetable at all and a name not kept with the latest one both end here.
    if (!text) return lib::http::NotFound(w);
    w.SetHeader("Content-Type", lib::http::ContentTypeFor(name));
    // FET writes names as they stand into its HTML: whatever they hold must not run here.
    w.SetHeader("Content-Security-Policy", kForeignFilePolicy);
    // The .fet input is offered for saving; other kept files open in the browser, under the policy
    // above.
    if (name.ends_with(".fet")) Attachment(w, name);
    w.SetStatus(200);
    w.Write(*text);
  };
}

lib::http::Handler exportTimetableHandler() {
  return [](Request&, Response& w) {
    // Built anew from the present school and the saved week, so it can differ from a .fet file
    // kept with the latest timetable.
    auto school = timetable::LoadSchool(orm::currDB);
    auto file = timetable::MakeFetFile(school, timetable::LoadWeek(orm::currDB));
    w.SetHeader("Content-Type", "application/xml; charset=utf-8");
    Attachment(w, "timetable.fet");
    w.SetStatus(200);
    w.Write(file.Text);
  };
}

}  // namespace api
