#include "core/api/timetable.h"

#include <fmt/format.h>
#include <boost/describe.hpp>
#include <boost/json.hpp>

#include <charconv>

#include "core/api/page.h"
#include "core/api/shield.h"
#include "core/config/config.h"
#include "core/renderer/renderer.h"
#include "core/timetable/fet_file.h"
#include "core/timetable/files.h"
#include "core/timetable/generate.h"
#include "lib/http/file_server.h"
#include "lib/http/router.h"

namespace api {
namespace {
namespace fs = std::filesystem;
using lib::http::Request;
using lib::http::Response;

// Long enough for a large school (1,000 lessons take FET well under a minute), short enough that
// a school FET cannot solve does not hold the one run for long.
constexpr std::chrono::seconds kGenerationLimit{120};

struct TimetablePage {
  std::int64_t Days = 0;
  std::int64_t Periods = 0;
  std::string Start;
  std::int64_t MaxDays = timetable::Week::kMaxDays;
  std::int64_t MaxPeriods = timetable::Week::kMaxPeriods;
  std::string Notice;  // a refusal or a week that cannot be
  std::int64_t Limit = kGenerationLimit.count();
  std::string State;
  std::string Message;
  std::vector<std::string> Lines;
  std::int64_t ActivityCount = 0;
  std::int64_t LessonCount = 0;
  std::vector<timetable::LeftOut> WillLeaveOut;
  bool HasTimetable = false;
  std::string GeneratedAt;
  std::string Seconds;
  std::int64_t Placed = 0;
  std::vector<timetable::Entry> Classes;
  std::vector<timetable::Entry> Teachers;
  std::vector<timetable::LeftOut> LeftOut;
  std::vector<std::string> Files;
};
BOOST_DESCRIBE_STRUCT(TimetablePage, (),
                      (Days, Periods, Start, MaxDays, MaxPeriods, Notice, Limit, State, Message,
                       Lines, ActivityCount, LessonCount, WillLeaveOut, HasTimetable, GeneratedAt,
                       Seconds, Placed, Classes, Teachers, LeftOut, Files))

struct GridPage {
  timetable::Grid Grid;
  std::string Kind;  // "Class" or "Teacher"
  std::string GeneratedAt;
};
BOOST_DESCRIBE_STRUCT(GridPage, (), (Grid, Kind, GeneratedAt))

timetable::Store store() {
  return timetable::Store(config::VarDir);
}

bool WantsJson(const Request& r) {
  return r.Header("Accept").find("application/json") != std::string_view::npos;
}

void RenderPage(Response& w, std::string notice, const timetable::Week* shown = nullptr) {
  auto s = store();
  TimetablePage page;
  timetable::Week week = shown ? *shown : timetable::LoadWeek(s.WeekFile());
  page.Days = week.Days;
  page.Periods = week.Periods;
  page.Start = week.Start;
  page.Notice = std::move(notice);
  auto status = timetable::Generation().Status();
  page.State = std::string(timetable::NameOf(status.State));
  page.Message = status.Message;
  page.Lines = status.Lines;

  timetable::School school = timetable::LoadSchool(orm::currDB);
  page.ActivityCount = static_cast<std::int64_t>(school.Activities.size());
  page.LessonCount = school.TotalHours();
  page.WillLeaveOut = school.Left;

  if (auto t = s.Latest()) {
    page.HasTimetable = true;
    page.GeneratedAt = t->GeneratedAt;
    page.Seconds = fmt::format("{:.1f}", t->Seconds);
    page.Placed = static_cast<std::int64_t>(t->Lessons.size());
    page.Classes = timetable::EntriesOf(*t, timetable::Whose::Class);
    page.Teachers = timetable::EntriesOf(*t, timetable::Whose::Teacher);
    page.LeftOut = t->Left;
    page.Files = timetable::FilesIn(*s.LatestFolder() / "fet");
  }
  renderer::Render(w, "base", "timetable", page);
}

// The form's whole number, or nullopt.
std::optional<int> Number(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

lib::http::Handler gridHandler(timetable::Whose whose) {
  return [whose](Request& r, Response& w) {
    auto t = store().Latest();
    auto id = orm::Id(r.Var("id")).Value();
    std::optional<timetable::Grid> grid;
    if (t && id) grid = timetable::GridOf(*t, whose, *id);
    if (!grid) {
      lib::http::NotFound(w);
      return;
    }
    GridPage page{std::move(*grid), whose == timetable::Whose::Class ? "Class" : "Teacher",
                  t->GeneratedAt};
    renderer::Render(w, "base", "timetable_grid", page);
  };
}

void Attachment(Response& w, std::string_view name) {
  w.SetHeader("Content-Disposition", fmt::format("attachment; filename=\"{}\"", name));
}

}  // namespace

lib::http::Handler timetableHandler() {
  return [](Request&, Response& w) { RenderPage(w, ""); };
}

lib::http::Handler timetableWeekHandler() {
  return [](Request& r, Response& w) {
    timetable::Week week;
    week.Days = Number(r.FormValue("days")).value_or(0);
    week.Periods = Number(r.FormValue("periods")).value_or(0);
    week.Start = std::string(r.FormValue("start"));
    if (auto problem = week.Problem()) return RenderPage(w, *problem, &week);
    timetable::SaveWeek(store().WeekFile(), week);
    seeOther(w, r, "/timetable");
  };
}

lib::http::Handler timetableGenerateHandler() {
  return [](Request& r, Response& w) {
    auto s = store();
    auto refused =
        timetable::StartGeneration(timetable::Generation(), timetable::LoadSchool(orm::currDB),
                                   timetable::LoadWeek(s.WeekFile()), s, kGenerationLimit);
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
  return [](Request&, Response& w) {
    auto status = timetable::Generation().Status();
    boost::json::array lines(status.Lines.begin(), status.Lines.end());
    writeJSON(w, {{"state", timetable::NameOf(status.State)},
                  {"elapsed", std::round(status.Elapsed * 10) / 10},
                  {"limit", status.Limit},
                  {"placed", status.Placed},
                  {"most", status.Most},
                  {"total", status.Total},
                  {"lines", lines},
                  {"message", status.Message}});
  };
}

lib::http::Handler timetableClassHandler() {
  return gridHandler(timetable::Whose::Class);
}

lib::http::Handler timetableTeacherHandler() {
  return gridHandler(timetable::Whose::Teacher);
}

lib::http::Handler timetableFileHandler() {
  return [](Request& r, Response& w) {
    auto folder = store().LatestFolder();
    std::string name(r.Var("name"));
    // Only a file of the latest timetable's own listing: the name never becomes a path itself.
    std::optional<fs::path> file;
    if (folder) {
      auto fet = timetable::FilesIn(*folder / "fet");
      if (std::find(fet.begin(), fet.end(), name) != fet.end()) file = *folder / "fet" / name;
      if (name == timetable::Runner::kInputName) file = *folder / name;
    }
    auto text = file ? timetable::ReadFile(*file) : std::nullopt;
    if (!text) return lib::http::NotFound(w);
    w.SetHeader("Content-Type", lib::http::ContentTypeFor(name));
    // FET writes names as they stand into its HTML: whatever they hold must not run here.
    w.SetHeader("Content-Security-Policy", kForeignFilePolicy);
    if (fs::path(name).extension() == ".fet") Attachment(w, name);
    w.SetStatus(200);
    w.Write(*text);
  };
}

lib::http::Handler exportTimetableHandler() {
  return [](Request&, Response& w) {
    auto file = timetable::MakeFetFile(timetable::LoadSchool(orm::currDB),
                                       timetable::LoadWeek(store().WeekFile()));
    w.SetHeader("Content-Type", "application/xml; charset=utf-8");
    Attachment(w, "timetable.fet");
    w.SetStatus(200);
    w.Write(file.Text);
  };
}

}  // namespace api
