/*
 * Serves the grid of a class or a teacher and turns the forms posted on it into changes of the
 * latest timetable. A GET goes through Fill to the page; a POST goes through Apply, which returns
 * an Outcome, and Post answers with it as JSON, as a redirect or as the same page with the reasons
 * on it. Moves and swaps are first proposed against the school and rules of now and are stored by
 * a commit that makes a new version. Forms carry the version they were made on, so a change aimed
 * at an older one is refused. Going back to a version is also a commit on top of the form's
 * version.
 */
#include "core/api/timetable_adjust.h"

#include <fmt/format.h>
#include <boost/json.hpp>

#include <charconv>
#include <set>

#include "core/api/json_reply.h"
#include "core/api/language.h"
#include "core/api/notice.h"
#include "core/api/page.h"
#include "core/renderer/renderer.h"
#include "core/timetable/adjust.h"
#include "core/timetable/changes.h"
#include "core/timetable/checker.h"
#include "core/timetable/store.h"
#include "lib/http/router.h"
#include "lib/jwt/jwt.h"
#include "orm/db.h"

namespace api {
namespace {
using lib::http::Request;
using lib::http::Response;
using timetable::LessonRef;

// One period to move a lesson to. Value counts day and period from zero, as Pair reads it back,
// while the period number in Label counts from one.
struct SlotOption {
  std::string Value, Label;
};
BOOST_DESCRIBE_STRUCT(SlotOption, (), (Value, Label))

struct LessonRow {
  std::string Key;   // "activity:lesson"
  std::string Name;  // "Maths 1A (Rossi)"
  std::string At;    // "Monday period 2"
  std::string Slot;  // "day:period"
  bool Locked = false;
};
BOOST_DESCRIBE_STRUCT(LessonRow, (), (Key, Name, At, Slot, Locked))

struct GridPage {
  timetable::Grid Grid;
  std::string Kind;  // "Class" or "Teacher"
  std::string GeneratedAt;
  // The timetable's ID at the time the page is filled. Apply refuses a form whose version differs
  // from the latest one.
  std::uint64_t Version = 0;
  std::string Path;  // where the change forms go: this grid
  std::vector<LessonRow> Lessons;
  std::vector<SlotOption> Slots;
  PageNotice Notice;
  std::string Refusal;
  // The clashes behind a refusal; empty when the refusal text says it all.
  std::vector<std::string> Reasons;
  std::vector<std::string> Warnings;
  // The change the warnings are about, in words and as sent again when they are accepted.
  std::string Doing, Action, Lesson, To, With;
};
BOOST_DESCRIBE_STRUCT(GridPage, (),
                      (Grid, Kind, GeneratedAt, Version, Path, Lessons, Slots, Notice, Refusal,
                       Reasons, Warnings, Doing, Action, Lesson, To, With))

bool WantsJson(const Request& r) {
  // A plain substring test: the order and the quality values of the header play no part.
  return r.Header("Accept").find("application/json") != std::string_view::npos;
}

// The whole text must be digits: "12a" stops before the "a" and gives nullopt, and so do an empty
// text, a sign, a space in front and a number beyond 64 bits.
std::optional<std::uint64_t> Unsigned(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "a:b" as two numbers, or nullopt.
std::optional<std::pair<std::uint64_t, std::uint64_t>> Pair(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto a = Unsigned(text.substr(0, colon)), b = Unsigned(text.substr(colon + 1));
  // The bound lets the callers cast b to int without loss. The first number has no bound here,
  // since it may be an activity's ID.
  if (!a || !b || *b > 1000) return std::nullopt;
  return std::pair{*a, *b};
}

// Reads what KeyOf writes: "17:2" is lesson 2 of activity 17.
std::optional<LessonRef> RefOf(std::string_view text) {
  auto pair = Pair(text);
  if (!pair) return std::nullopt;
  return LessonRef{pair->first, static_cast<int>(pair->second)};
}

// The key a form sends back to name this lesson; RefOf must be able to read it.
std::string KeyOf(const timetable::Placed& p) {
  return fmt::format("{}:{}", p.ActivityID, p.Lesson);
}

timetable::Store store() {
  return timetable::Store(orm::currDB);
}

// The timetable's days and periods with the rules as they are now.
timetable::Week RulesNow(const timetable::Timetable& t) {
  timetable::Week week = t.Week;
  // The days and periods stay those of t because its lessons are placed by index into them; the
  // rules alone come from today's settings.
  week.Rules = timetable::LoadWeek(orm::currDB).Rules;
  return week;
}

// The lessons of the grid, one row for each lesson taught together, in the order of the week.
std::vector<LessonRow> LessonsOf(const timetable::Timetable& t, const timetable::School& school,
                                 timetable::Whose whose, std::uint64_t id) {
  // Pointers into t.Lessons, so that sorting leaves the timetable as it is.
  std::vector<const timetable::Placed*> mine;
  for (const timetable::Placed& p : t.Lessons)
    if ((whose == timetable::Whose::Class ? p.ClassID : p.TeacherID) == id) mine.push_back(&p);
  // Within one period the lower activity ID comes first, which decides the lesson that gives a
  // shared row its key.
  std::sort(mine.begin(), mine.end(), [](const auto* a, const auto* b) {
    return std::tie(a->Day, a->Period, a->ActivityID) < std::tie(b->Day, b->Period, b->ActivityID);
  });
  // Lessons already covered by a row. If a teacher has lessons 4:0 and 9:0 together, the row made
  // at 4:0 names both, and 9:0 is skipped when the loop reaches it.
  std::set<LessonRef> shown;
  std::vector<LessonRow> rows;
  for (const timetable::Placed* p : mine) {
    if (shown.contains({p->ActivityID, p->Lesson})) continue;
    std::string name;
    // Partners outside this grid are marked as shown but not named: on a class's grid, the lesson
    // of another class taught together with it stays out of the name.
    for (const LessonRef& l : timetable::Together(t, school, {p->ActivityID, p->Lesson})) {
      shown.insert(l);
      const timetable::Placed* q = timetable::Find(t, l);
      if (whose == timetable::Whose::Teacher ? q->TeacherID == id : q->ClassID == id)
        name = name.empty() ? timetable::LessonName(*q)
                            : tr("{1} and {2}", {name, timetable::LessonName(*q)});
    }
    rows.push_back({KeyOf(*p), name, timetable::PeriodName(t.Week, p->Day, p->Period),
                    fmt::format("{}:{}", p->Day, p->Period), p->Locked});
  }
  return rows;
}

// Goes day by day, then period by period. Day 1, period index 2 has the value "1:2" and is
// labelled as period 3 of that weekday with its start time.
std::vector<SlotOption> SlotsOf(const timetable::Week& week) {
  std::vector<SlotOption> slots;
  for (int d = 0; d < week.Days; ++d)
    for (int p = 0; p < week.PeriodCount(); ++p)
      slots.push_back({fmt::format("{}:{}", d, p), fmt::format("{} {} ({})", language().Weekday(d),
                                                               p + 1, week.Periods[p].Starts)});
  return slots;
}

// The page of the grid, or false when the latest timetable has no lesson of theirs.
bool Fill(GridPage& page, const timetable::Timetable& t, timetable::Whose whose, std::uint64_t id,
          const Request& r) {
  // Looked up before any field is set, so a false return leaves the page as it was.
  auto grid = timetable::GridOf(t, whose, id);
  if (!grid) return false;
  page.Grid = std::move(*grid);
  page.Kind = whose == timetable::Whose::Class ? "Class" : "Teacher";
  page.GeneratedAt = t.GeneratedAt;
  page.Version = t.ID;
  page.Path = std::string(r.Path());
  page.Lessons = LessonsOf(t, timetable::LoadSchool(orm::currDB), whose, id);
  page.Slots = SlotsOf(t.Week);
  return true;
}

// What came of a posted change. Refused fills Refusal and Reasons, Made fills Done, and a change
// waiting for acceptance fills Warnings and Doing.
struct Outcome {
  std::string Done;  // the note of the change made
  std::string Refusal;
  std::vector<std::string> Reasons, Warnings;
  std::string Doing;  // the change the warnings are about
};

Outcome Refused(std::string text, std::vector<std::string> reasons = {}) {
  Outcome out;
  out.Refusal = std::move(text);
  out.Reasons = std::move(reasons);
  return out;
}

// The note must not be empty, as Post takes a filled Done as the sign of success.
Outcome Made(std::string note) {
  Outcome out;
  out.Done = std::move(note);
  return out;
}

// Locks or unlocks the lesson with those taught together with it.
Outcome Lock(const timetable::Timetable& t, const LessonRef& lesson, bool locked) {
  // The whole group is locked or unlocked in one call, so the lessons taught together keep the
  // same state.
  auto unit = timetable::Together(t, timetable::LoadSchool(orm::currDB), lesson);
  if (unit.empty()) return Refused(tr("That lesson is not in this version of the timetable."));
  if (auto refused = timetable::Versions(orm::currDB).SetLocked(t.ID, unit, locked))
    return Refused(*refused);
  const timetable::Placed& p = *timetable::Find(t, lesson);
  const std::string name = timetable::LessonName(p);
  const std::string at = timetable::PeriodName(t.Week, p.Day, p.Period);
  return Made(locked ? tr("Locked {1} on {2}.", {name, at})
                     : tr("Unlocked {1} on {2}.", {name, at}));
}

// Checks the form, then the version, then the change itself. Each failure returns before the
// commit, so a refused or merely warned change stores nothing.
Outcome Apply(const Request& r, const timetable::Timetable& t) {
  std::string action(r.FormValue("action"));
  auto version = Unsigned(r.FormValue("version"));
  auto lesson = RefOf(r.FormValue("lesson"));
  if (!version || !lesson) return Refused(tr("The form names no version and lesson."));
  // The keys and periods on the form describe the version it was shown with. With version 12 on
  // the form and 13 as the latest, the lesson may have moved meanwhile.
  if (*version != t.ID) return Refused(tr(timetable::Versions::kChanged));
  // Locking moves nothing, so it leaves here without a proposal or a look at the rules.
  if (action == "lock" || action == "unlock") return Lock(t, *lesson, action == "lock");
  timetable::Change change;
  change.Lesson = *lesson;
  if (action == "move") {
    auto to = Pair(r.FormValue("to"));
    if (!to) return Refused(tr("Choose the period to move the lesson to."));
    // Capped before the cast so that a huge day cannot wrap round to a real one: 4294967296 would
    // otherwise become day 0.
    change.Day = static_cast<int>(std::min<std::uint64_t>(to->first, 1000));
    change.Period = static_cast<int>(to->second);
  } else if (action == "swap") {
    auto with = RefOf(r.FormValue("with"));
    if (!with) return Refused(tr("Choose the lesson to swap with."));
    change.What = timetable::Change::Kind::Swap;
    change.With = *with;
  } else {
    return Refused(tr("Choose to move, swap, lock or unlock."));
  }
  // Works out the moves, the clashes and the warnings; the moves are handed to Commit further
  // down.
  auto proposal = timetable::Propose(t, timetable::LoadSchool(orm::currDB), RulesNow(t), change);
  if (!proposal.Refusal.empty()) return Refused(proposal.Refusal);
  // Looked at before "accept", so accepting warnings cannot override a clash.
  if (!proposal.Clashes.empty())
    return Refused(
        tr("{1} would break a rule that must hold; nothing was changed.", {proposal.Doing}),
        proposal.Clashes);
  // The first post normally comes without "accept"; the warnings go back to the user, and the same
  // change sent again with "accept" as 1 may pass.
  if (!proposal.Allowed(r.FormValue("accept") == "1")) {
    Outcome warned;
    warned.Warnings = proposal.Warnings;
    warned.Doing = proposal.Doing;
    return warned;
  }
  // The ID of t is the version built on, and the 0 stands where goBack gives the version to return
  // to. The result holds the new version's number or the text of a refusal.
  auto made = timetable::Versions(orm::currDB)
                  .Commit(t.ID, 0, proposal.Moves, requestUser(r), proposal.Note);
  if (auto* refused = std::get_if<std::string>(&made)) return Refused(*refused);
  return Made(
      tr("{1} (version {2}).", {proposal.Note, std::to_string(std::get<std::uint64_t>(made))}));
}

boost::json::array Array(const std::vector<std::string>& texts) {
  return boost::json::array(texts.begin(), texts.end());
}

// A JSON caller gets every outcome in one shape, with "done" false for refusals and warnings
// alike. A browser gets a redirect after success, so reloading does not post the change again.
void Post(Request& r, Response& w, const timetable::Timetable& t, timetable::Whose whose,
          std::uint64_t id) {
  Outcome outcome = Apply(r, t);
  if (WantsJson(r))
    return writeJSON(w, {{"done", !outcome.Done.empty()},
                         {"note", outcome.Done},
                         {"refusal", outcome.Refusal},
                         {"reasons", Array(outcome.Reasons)},
                         {"warnings", Array(outcome.Warnings)}});
  if (!outcome.Done.empty()) {
    // Kept for the GET that follows the redirect, which picks it up with takeNotice.
    setNotice(w, outcome.Done);
    return seeOther(w, r, r.Path());
  }
  // Shown on the latest version, which is the one a refusal may be about.
  auto latest = store().Latest();
  GridPage page;
  // Read again because another request may have changed the timetable since t was loaded; the grid
  // may even have no lessons left.
  if (!latest || !Fill(page, *latest, whose, id, r)) return lib::http::NotFound(w);
  page.Refusal = outcome.Refusal;
  page.Reasons = outcome.Reasons;
  page.Warnings = outcome.Warnings;
  if (!outcome.Warnings.empty()) {
    page.Doing = outcome.Doing;
    // The fields go back as they came, so that accepting the warnings repeats exactly this change.
    page.Action = r.FormValue("action");
    page.Lesson = r.FormValue("lesson");
    page.To = r.FormValue("to");
    page.With = r.FormValue("with");
  } else {
    // A conflict status for refusals only; a page that asks about warnings keeps the default
    // status.
    w.SetStatus(409);
  }
  renderer::Render(w, "base", "timetable_grid", page);
}

}  // namespace

// Gives an empty name when no user is attached, when it is not a token, or when its "name" claim
// is absent or not a string. The pointer form of any_cast yields null on another type instead of
// throwing.
std::string requestUser(const Request& r) {
  if (const std::any* user = r.Attached("user"))
    if (const auto* token = std::any_cast<lib::jwt::Token>(user))
      if (const auto* name = token->claims.if_contains("name"); name && name->is_string())
        return std::string(name->as_string());
  return "";
}

AdjustPanel adjustPanel(const timetable::Timetable& latest, const timetable::School& school) {
  AdjustPanel panel;
  panel.Version = latest.ID;
  for (const auto& v : store().Line())
    panel.Versions.push_back({v.ID, v.Generated ? tr("FET on {1}", {v.Owner}) : v.Owner, v.When,
                              v.Note.empty() ? tr("Generated") : v.Note, v.ID == latest.ID});
  // Counts placed lessons, so two locked lessons taught together count as two.
  for (const timetable::Placed& p : latest.Lessons) panel.Locked += p.Locked ? 1 : 0;
  auto changes = timetable::ChangesSince(latest, school);
  // Asked before the lists are moved out of changes.
  panel.Changed = changes.Any();
  panel.Added = std::move(changes.Added);
  panel.Removed = std::move(changes.Removed);
  panel.Moved = std::move(changes.Moved);
  return panel;
}

// Captures whose by value, because the handler outlives this call.
lib::http::Handler timetableGridHandler(timetable::Whose whose) {
  return [whose](Request& r, Response& w) {
    auto t = store().Latest();
    auto id = orm::Id(r.Var("id")).Value();
    GridPage page;
    // Comes before the POST branch, so a change posted to a grid without lessons is answered as
    // not found.
    if (!t || !id || !Fill(page, *t, whose, *id, r)) return lib::http::NotFound(w);
    if (isPost(r)) return Post(r, w, *t, whose, *id);
    page.Notice = takeNotice(r, w);
    renderer::Render(w, "base", "timetable_grid", page);
  };
}

// Both alternatives are strings, so the index alone tells success (0) from refusal (1), and each
// return must name it.
std::variant<std::string, std::string> goBack(const Request& r) {
  auto id = orm::Id(r.Var("id")).Value();
  auto old = id ? store().Find(*id) : std::nullopt;
  auto base = Unsigned(r.FormValue("version"));
  using Result = std::variant<std::string, std::string>;
  if (!old) return Result(std::in_place_index<1>, tr("There is no such version of the timetable."));
  if (!base) return Result(std::in_place_index<1>, tr("The form names no version."));
  // Returning to the version built on would only make a copy of it.
  if (old->ID == *base)
    return Result(std::in_place_index<1>, tr("This is the latest version already."));
  std::string note =
      tr("Went back to version {1} of {2}", {std::to_string(old->ID), old->GeneratedAt});
  // No moves are given: with 9 on the form and 4 in the path, this commits version 4 on top of 9
  // under a new number.
  auto made = timetable::Versions(orm::currDB).Commit(*base, old->ID, {}, requestUser(r), note);
  if (auto* refused = std::get_if<std::string>(&made))
    return Result(std::in_place_index<1>, *refused);
  return Result(std::in_place_index<0>,
                tr("{1} (version {2}).", {note, std::to_string(std::get<std::uint64_t>(made))}));
}

}  // namespace api
