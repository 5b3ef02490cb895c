/*
 * Serves the day page of covers and the changes posted to it. A request's date is parsed,
 * everything known about that day is loaded into one `Loaded`, and the handler then either renders
 * a page from it or writes to `cover_absences` or `covers` and redirects, so that the next request
 * reads the new state. Which lessons need cover and who may take them is worked out by
 * `coverNeeds` and `coverCandidates` from `Loaded::Facts`, both for showing the page and for
 * checking an assignment. The printable sheet uses the same loading, while the hours per teacher
 * are counted directly in SQL.
 */
#include "core/api/cover.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/api/check.h"
#include "core/api/cover_rank.h"
#include "core/api/language.h"
#include "core/api/page.h"
#include "core/renderer/renderer.h"
#include "core/timetable/store.h"
#include "lib/form/form.h"

namespace api {
namespace {

using lib::http::Request;
using lib::http::Response;
using lib::sql::Connection;
using lib::sql::Param;
using lib::sql::Row;

// Candidates shown as buttons at once; the others behind a toggle.
constexpr std::size_t kFirstCandidates = 5;

// Indexed by month number minus 1, so December (12) is entry 11. The entries are passed through
// `tr` where they are used.
constexpr std::string_view kMonths[] = {textId("January"), textId("February"), textId("March"),
                                        textId("April"),   textId("May"),      textId("June"),
                                        textId("July"),    textId("August"),   textId("September"),
                                        textId("October"), textId("November"), textId("December")};

struct PeriodChoice {
  // `Index` counts from 0, as the stored periods and the posted `period` fields do; `Number` is
  // `Index` + 1, for people to read.
  std::int64_t Index = 0, Number = 0;
  std::string Starts, Ends;
};
BOOST_DESCRIBE_STRUCT(PeriodChoice, (), (Index, Number, Starts, Ends))

struct TeacherChoice {
  std::uint64_t ID = 0;
  std::string Name;
};
BOOST_DESCRIBE_STRUCT(TeacherChoice, (), (ID, Name))

struct AbsentRow {
  std::uint64_t ID = 0;
  std::string Name, Periods;
};
BOOST_DESCRIBE_STRUCT(AbsentRow, (), (ID, Name, Periods))

struct CandidateRow {
  std::uint64_t ID = 0;
  std::string Name;
  bool TeachesClass = false, TeachesSubject = false;
  std::int64_t MonthCovers = 0;
};
BOOST_DESCRIBE_STRUCT(CandidateRow, (), (ID, Name, TeachesClass, TeachesSubject, MonthCovers))

struct LessonRow {
  std::int64_t Period = 0, Number = 0;
  std::string Starts, Ends;
  // `CoveringID` stays 0 and `Covering` empty as long as nobody is assigned.
  std::uint64_t ActivityID = 0, AbsentID = 0, CoveringID = 0;
  std::string Class, Subject, Absent, Covering;
  // Both lists keep the ranking order, `More` continuing where `Candidates` stops. The teacher
  // already assigned is in neither.
  std::vector<CandidateRow> Candidates, More;
};
BOOST_DESCRIBE_STRUCT(LessonRow, (),
                      (Period, Number, Starts, Ends, ActivityID, AbsentID, CoveringID, Class,
                       Subject, Absent, Covering, Candidates, More))

struct CoverPage {
  // `Closed` is empty on a day that can be covered; otherwise it holds the reason, and `Periods`,
  // `Choices`, `Absent` and `Lessons` stay empty.
  std::string Date, Title, Prev, Next, Error, Closed;
  std::vector<PeriodChoice> Periods;
  std::vector<TeacherChoice> Choices;
  std::vector<AbsentRow> Absent;
  std::vector<LessonRow> Lessons;
  CoverSheet Sheet;
};
BOOST_DESCRIBE_STRUCT(CoverPage, (),
                      (Date, Title, Prev, Next, Error, Closed, Periods, Choices, Absent, Lessons,
                       Sheet))

// A cover as stored, with its own copy of the lesson.
struct Stored {
  int Period = 0;
  std::uint64_t ActivityID = 0, AbsentID = 0, CoveringID = 0;
  std::string Starts, Ends, Class, Subject, Absent, Covering;
};

// Everything a day's page is made of; `Facts.Timetable` points into `Latest`.
struct Loaded {
  Day Date;
  // Because `Facts` keeps a pointer into this member, a copied `Loaded` would still point at the
  // timetable of the first one. Fill it in place and pass it by reference.
  std::optional<timetable::Timetable> Latest;
  SchoolYear Year;
  CoverDay Facts;
  std::vector<Stored> Covers;
  std::map<std::uint64_t, std::string> Names;  // absent teachers as stored
  std::optional<std::string> Closed;           // why nothing can be covered on the day
};

std::string TeacherName(const orm::Teacher& t) {
  return t.Surname + " " + t.Name;
}

// The order of the checks matters: the later ones read `Latest`, `Year.First` and `Year.Last`,
// which are there only once the first two checks have passed. The first reason found is the one
// shown.
std::optional<std::string> ClosedBecause(const Loaded& l) {
  const std::string title = longDay(l.Date);
  if (!l.Latest) return tr("No timetable has been generated yet.");
  if (!l.Year.Set())
    return tr(
        "The school year is not set: enter its first and last day on the school-year page of "
        "the timetable.");
  if (!l.Year.Contains(l.Date))
    return tr("{1} is outside the school year ({2} to {3}).",
              {title, dayText(*l.Year.First), dayText(*l.Year.Last)});
  if (l.Year.IsHoliday(l.Date)) return tr("{1} is a holiday.", {title});
  // With a week of 5 days, a weekday index of 5 or more is refused.
  if (weekdayIndex(l.Date) >= l.Latest->Week.Days)
    return tr("{1} is not a day of the week.", {title});
  return std::nullopt;
}

// Adds the day's stored absences and covers, and the month's cover counts, to `l`. It needs only
// `l.Date`, so it works without a timetable too.
void ReadDay(Connection& c, Loaded& l) {
  const std::string date = dayText(l.Date);
  Param day[] = {date};
  c.Query("SELECT `teacher_id`, `period`, `teacher` FROM `cover_absences` WHERE `day` = ?", day,
          [&](const Row& row) {
            // Absences are stored one row per period, so a teacher's rows are gathered into one
            // set. `Names` gets an entry from the same row, which is why each teacher in
            // `Facts.Absent` can be looked up there.
            l.Facts.Absent[row.Unsigned(0)].insert(static_cast<int>(row.Signed(1)));
            l.Names[row.Unsigned(0)] = std::string(row.Text(2));
          });
  c.Query(
      "SELECT `period`, `activity_id`, `absent_id`, `covering_id`, `starts`, `ends`, `class`, "
      "`subject`, `absent`, `covering` FROM `covers` WHERE `day` = ? ORDER BY `period`, `class`",
      day, [&](const Row& row) {
        Stored s{static_cast<int>(row.Signed(0)),
                 row.Unsigned(1),
                 row.Unsigned(2),
                 row.Unsigned(3),
                 std::string(row.Text(4)),
                 std::string(row.Text(5)),
                 std::string(row.Text(6)),
                 std::string(row.Text(7)),
                 std::string(row.Text(8)),
                 std::string(row.Text(9))};
        // The period is part of the key because a lesson of several periods is covered period by
        // period, possibly by different teachers.
        l.Facts.Covers[{s.Period, s.ActivityID}] = s.CoveringID;
        l.Covers.push_back(std::move(s));
      });
  // "So far this month": from the month's first day to this one.
  Param month[] = {date.substr(0, 8) + "01", date};
  // For 2026-12-22 the range runs from 2026-12-01 to 2026-12-22. Covers of the day itself count,
  // those already planned for later days do not.
  c.Query(
      "SELECT `covering_id`, COUNT(*) FROM `covers` WHERE `day` >= ? AND `day` <= ? GROUP BY "
      "`covering_id`",
      month, [&](const Row& row) { l.Facts.MonthCovers[row.Unsigned(0)] = row.Signed(1); });
}

void Load(Day date, Loaded& l) {
  l.Date = date;
  l.Latest = timetable::Store(orm::currDB).Latest();
  l.Year = loadSchoolYear();
  // `ClosedBecause` reads the date, the timetable and the school year, so all three must be set
  // before this.
  l.Closed = ClosedBecause(l);
  orm::currDB.WithConnection([&](Connection& c) { ReadDay(c, l); });
  // Stored covers have been read by now and can still go on the sheet. `Facts.Timetable` is not
  // set on this path, so `coverNeeds` and `coverCandidates` must not be called without a
  // timetable.
  if (!l.Latest) return;
  l.Facts.Timetable = &*l.Latest;
  l.Facts.Weekday = weekdayIndex(date);
  l.Facts.Unavailable = timetable::LoadAllUnavailable(orm::currDB);
  std::vector<orm::Teacher> teachers;
  orm::currDB.Find(teachers);
  sortTeachers(teachers);
  for (const orm::Teacher& t : teachers) l.Facts.Teachers.emplace_back(t.ID, TeacherName(t));
}

// The pointer leads into `l.Covers` and lasts only as long as that vector is left unchanged; null
// means the lesson has no cover.
const Stored* CoverOf(const Loaded& l, int period, std::uint64_t activity) {
  for (const Stored& s : l.Covers)
    if (s.Period == period && s.ActivityID == activity) return &s;
  return nullptr;
}

// Joins one missed period with its stored cover, if there is one, and the ranked teachers who
// could take it. `at` throws if the period is not in the week.
LessonRow LessonOf(const Loaded& l, const CoverNeed& need) {
  const auto& period = l.Latest->Week.Periods.at(static_cast<std::size_t>(need.Period));
  LessonRow row{need.Period,
                need.Period + 1,
                period.Starts,
                period.Ends,
                need.ActivityID,
                need.AbsentID,
                0,
                need.Class,
                need.Subject,
                need.Absent,
                "",
                {},
                {}};
  // Absent teachers by the name their absence keeps, as the pages write teachers.
  if (auto name = l.Names.find(need.AbsentID); name != l.Names.end()) row.Absent = name->second;
  if (const Stored* s = CoverOf(l, need.Period, need.ActivityID)) {
    row.CoveringID = s->CoveringID;
    row.Covering = s->Covering;
  }
  for (const CoverCandidate& c : coverCandidates(l.Facts, need)) {
    // The assigned teacher still comes back as a candidate, since covering this very lesson does
    // not rule them out. Skipping them keeps them from being offered again and from using up one
    // of the first places.
    if (c.ID == row.CoveringID) continue;
    // With 7 teachers left, the first 5 go to `Candidates` and the other 2 to `More`.
    auto& list = row.Candidates.size() < kFirstCandidates ? row.Candidates : row.More;
    list.push_back({c.ID, c.Name, c.TeachesClass, c.TeachesSubject, c.MonthCovers});
  }
  return row;
}

std::vector<LessonRow> LessonsOf(const Loaded& l) {
  std::vector<LessonRow> rows;
  // `coverNeeds` follows the timetable pointer, so this must return first when there is no
  // timetable. On a closed day there are no lessons to cover, whatever absences are stored.
  if (!l.Latest || l.Closed) return rows;
  for (const CoverNeed& need : coverNeeds(l.Facts)) rows.push_back(LessonOf(l, need));
  return rows;
}

// The lessons to cover, with the stored covers no lesson of the timetable matches any more (it
// changed since they were made) after them.
CoverSheet SheetOf(const Loaded& l, const std::vector<LessonRow>& lessons) {
  CoverSheet sheet{dayText(l.Date), longDay(l.Date), {}, 0};
  for (const LessonRow& r : lessons) {
    sheet.Rows.push_back({r.Number, r.Starts, r.Ends, r.Class, r.Subject, r.Absent, r.Covering});
    if (r.Covering.empty()) ++sheet.Uncovered;
  }
  for (const Stored& s : l.Covers) {
    // A lesson is recognised by period and activity together. On a closed day `lessons` is empty,
    // so every stored cover is added here from its own copy of the texts.
    bool shown = std::any_of(lessons.begin(), lessons.end(), [&](const LessonRow& r) {
      return r.Period == s.Period && r.ActivityID == s.ActivityID;
    });
    if (!shown)
      sheet.Rows.push_back(
          {s.Period + 1, s.Starts, s.Ends, s.Class, s.Subject, s.Absent, s.Covering});
  }
  // Comparing only the number, with a stable sort, keeps the lessons of a period in class order
  // and puts the unmatched covers of that period behind them.
  std::stable_sort(sheet.Rows.begin(), sheet.Rows.end(),
                   [](const SheetRow& a, const SheetRow& b) { return a.Number < b.Number; });
  return sheet;
}

// Turns periods counted from 0 into text counted from 1: {0, 2} in a day of 6 gives "periods 1,
// 3", and all 6 give "the whole day".
std::string PeriodsText(const std::set<int>& periods, int count) {
  if (static_cast<int>(periods.size()) >= count) return tr("the whole day");
  std::string out = periods.size() == 1 ? tr("period") + " " : tr("periods") + " ";
  bool first = true;
  for (int p : periods) {
    out += (first ? "" : ", ") + std::to_string(p + 1);
    first = false;
  }
  return out;
}

CoverPage PageOf(const Loaded& l) {
  CoverPage page;
  page.Date = dayText(l.Date);
  page.Title = longDay(l.Date);
  // Plain calendar steps: weekends and holidays are not skipped, and their pages show why they are
  // closed.
  page.Prev = dayText(l.Date - std::chrono::days{1});
  page.Next = dayText(l.Date + std::chrono::days{1});
  page.Closed = l.Closed.value_or("");
  page.Lessons = LessonsOf(l);
  page.Sheet = SheetOf(l, page.Lessons);
  // The sheet is built before this return, so a closed day still shows the covers stored for it.
  if (!l.Latest || l.Closed) return page;
  const auto& periods = l.Latest->Week.Periods;
  for (std::size_t p = 0; p < periods.size(); ++p)
    page.Periods.push_back({static_cast<std::int64_t>(p), static_cast<std::int64_t>(p + 1),
                            periods[p].Starts, periods[p].Ends});
  // Only teachers with a lesson on this weekday can be chosen as absent. One who is already
  // absent, even for a single period, is left out of the choices and listed under `Absent`
  // instead.
  std::set<std::uint64_t> teaching;
  for (const timetable::Placed& p : l.Latest->Lessons)
    if (p.Day == l.Facts.Weekday) teaching.insert(p.TeacherID);
  for (const auto& [id, name] : l.Facts.Teachers)
    if (teaching.contains(id) && !l.Facts.Absent.contains(id)) page.Choices.push_back({id, name});
  for (const auto& [id, absent] : l.Facts.Absent)
    page.Absent.push_back({id, l.Names.at(id), PeriodsText(absent, l.Latest->Week.PeriodCount())});
  return page;
}

// Shows the day as it was loaded, so a handler that has changed something redirects instead of
// calling this. A non-empty `error` also changes the status to `kRefused`.
void Render(Response& w, const Loaded& l, std::string error = {}) {
  CoverPage page = PageOf(l);
  page.Error = std::move(error);
  renderer::Render(w, "base", "cover", page);
  if (!page.Error.empty()) w.SetStatus(kRefused);
}

// The page of a text that is no date: the refusal alone.
void RenderBadDate(Response& w, std::string_view text) {
  CoverPage page;
  page.Error = tr("\"{1}\" is not a date: write it as YYYY-MM-DD.", {text});
  renderer::Render(w, "base", "cover", page);
  w.SetStatus(kRefused);
}

// Runs `act` on the loaded day of the path's date, or answers the refusal of a bad date.
template <typename F>
void OnDay(Request& r, Response& w, F act) {
  auto date = parseDay(r.Var("date"));
  if (!date) return RenderBadDate(w, r.Var("date"));
  Loaded l;
  Load(*date, l);
  // `l` lives only for this call, so `act` must not keep a reference to it.
  act(l);
}

// Gives 0 when the field holds no readable ID.
std::uint64_t FormID(const Request& r, std::string_view key) {
  return orm::Id(r.FormValue(key)).Value().value_or(0);
}

// Empty when no current teacher has this ID, which is how `AbsenceProblem` notices an unknown
// teacher.
std::string TeacherNameOf(const Loaded& l, std::uint64_t id) {
  for (const auto& [tid, name] : l.Facts.Teachers)
    if (tid == id) return name;
  return {};
}

// The refusal of an absence, or nullopt with `periods` set to the ones to keep.
std::optional<std::string> AbsenceProblem(const Request& r, const Loaded& l, std::uint64_t teacher,
                                          std::set<int>& periods) {
  // This has to come first: a day that is not closed is sure to have a timetable, which the period
  // count below reads.
  if (l.Closed) return *l.Closed;
  const std::string name = TeacherNameOf(l, teacher);
  if (name.empty()) return tr("Teacher: choose the teacher who is absent.");
  const int count = l.Latest->Week.PeriodCount();
  // The body is parsed here because `period` can occur several times, once for each period ticked.
  // The set absorbs repeats.
  for (const auto& [key, value] : lib::form::ParseFormBody(r.ContentType(), r.Body())) {
    if (key != "period") continue;
    auto p = orm::Id(value).Value();
    // Compared as an unsigned 64-bit number before the cast to `int`, so a huge value is refused
    // rather than cut down to a valid period.
    if (!p || *p >= static_cast<std::uint64_t>(count))
      return tr("Periods: \"{1}\" is not a period of the day.", {value});
    periods.insert(static_cast<int>(*p));
  }
  // No period ticked means the whole day. This is noted before the set is filled, because the
  // refusal below is worded differently in the two cases.
  const bool whole = periods.empty();
  if (whole)
    for (int p = 0; p < count; ++p) periods.insert(p);
  // Asks `coverNeeds` about this absence alone, on a copy of the facts, so that other absent
  // teachers' lessons do not count. A teacher whose only lesson is in period 0, marked absent for
  // period 3, yields no needs and is refused.
  CoverDay alone = l.Facts;
  alone.Absent = {{teacher, periods}};
  if (coverNeeds(alone).empty())
    return whole ? tr("{1} has no lessons on {2}: there is nothing to cover.",
                      {name, longDay(l.Date)})
                 : tr("{1} has no lessons on {2} in the periods ticked: there is nothing to cover.",
                      {name, longDay(l.Date)});
  return std::nullopt;
}

// MySQL's "duplicate entry" for a unique key.
constexpr unsigned kDuplicateKey = 1062;

// False when the teacher was given another lesson of the period meanwhile (by someone else).
bool StoreCover(const Loaded& l, const CoverNeed& need, const CoverCandidate& who) {
  const auto& period = l.Latest->Week.Periods.at(static_cast<std::size_t>(need.Period));
  // The values must stay in the order of the columns in the INSERT below. The absent teacher's
  // name is there to be found, as `need` comes from the absences loaded together with `Names`.
  Param values[] = {l.Latest->ID,  dayText(l.Date), std::int64_t{need.Period},
                    period.Starts, period.Ends,     need.ActivityID,
                    need.ClassID,  need.Class,      need.SubjectID,
                    need.Subject,  need.AbsentID,   l.Names.at(need.AbsentID),
                    who.ID,        who.Name};
  Param lesson[] = {dayText(l.Date), std::int64_t{need.Period}, need.ActivityID};
  try {
    // Deleting and inserting belong to one transaction, so assigning another teacher replaces the
    // lesson's earlier cover as a single change.
    orm::currDB.Transaction([&](const orm::DB& tx) {
      tx.WithConnection([&](Connection& c) {
        c.Execute("DELETE FROM `covers` WHERE `day` = ? AND `period` = ? AND `activity_id` = ?",
                  lesson);
        c.Execute(
            "INSERT INTO `covers` (`timetable_id`,`day`,`period`,`starts`,`ends`,`activity_id`,"
            "`class_id`,`class`,`subject_id`,`subject`,`absent_id`,`absent`,`covering_id`,"
            "`covering`) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
            values);
      });
    });
  } catch (const lib::sql::DBError& e) {
    // Only a duplicate key means that the teacher is taken; other database errors go on to the
    // caller.
    if (e.Code() != kDuplicateKey) throw;
    return false;
  }
  return true;
}

std::string DayPath(const Loaded& l) {
  return "/cover/" + dayText(l.Date);
}

}  // namespace

// Gives a sheet for closed days as well: it then holds just the covers already stored.
CoverSheet coverSheet(Day day) {
  Loaded l;
  Load(day, l);
  return SheetOf(l, LessonsOf(l));
}

// Counts covers in one query and gives each teacher's entry the same two period names. The year is
// the school year if `today` lies in it, otherwise January to December of the current year.
std::map<std::uint64_t, CoverHours> coverHoursByTeacher(Day today) {
  SchoolYear year = loadSchoolYear();
  std::chrono::year_month_day ymd{today};
  CoverHours names;
  names.MonthName = tr("{1} {2}", {tr(kMonths[static_cast<unsigned>(ymd.month()) - 1]),
                                   std::to_string(static_cast<int>(ymd.year()))});
  std::string from = fmt::format("{}-01-01", static_cast<int>(ymd.year()));
  std::string to = fmt::format("{}-12-31", static_cast<int>(ymd.year()));
  names.YearName = std::to_string(static_cast<int>(ymd.year()));
  if (year.Contains(today)) {
    from = dayText(*year.First);
    to = dayText(*year.Last);
    names.YearName = tr("School year {1} to {2}", {from, to});
  }
  const std::string month = dayText(today).substr(0, 7);
  std::map<std::uint64_t, CoverHours> out;
  Param values[] = {month, from, to};
  orm::currDB.WithConnection([&](Connection& c) {
    // The comparison yields 1 or 0 per row, so its sum is the number of covers in a month such as
    // "2026-12". SUM gives a decimal in MySQL, hence the cast. The date range applies to both
    // counts, and unlike the ranking's month count this one includes covers later in the month.
    c.Query(
        "SELECT `covering_id`, CAST(SUM(LEFT(`day`, 7) = ?) AS SIGNED), COUNT(*) FROM `covers` "
        "WHERE `day` >= ? "
        "AND `day` <= ? GROUP BY `covering_id`",
        values, [&](const Row& row) {
          CoverHours h = names;
          h.Month = row.Signed(1);
          h.Year = row.Signed(2);
          out[row.Unsigned(0)] = h;
        });
  });
  // Both counts are zero here. `teacherCalendar` relies on this entry, and code that walks the
  // whole map will meet it among the teachers.
  out[0] = names;  // the names of the periods, for teachers without covers
  return out;
}

TeacherCalendar teacherCalendar(std::uint64_t teacher) {
  auto hours = coverHoursByTeacher(today());
  auto it = hours.find(teacher);
  return {feedPanel(timetable::Whose::Teacher, teacher),
          it != hours.end() ? it->second : hours.at(0)};
}

lib::http::Handler coverTodayHandler() {
  return [](Request& r, Response& w) {
    std::string_view asked = r.Query().Get("date");
    if (asked.empty()) return seeOther(w, r, "/cover/" + dayText(today()));
    // The text is checked before it becomes part of the redirect's path; anything that is no date
    // gets the refusal page.
    if (!parseDay(asked)) return RenderBadDate(w, asked);
    seeOther(w, r, "/cover/" + std::string(asked));
  };
}

lib::http::Handler coverHandler() {
  return [](Request& r, Response& w) { OnDay(r, w, [&](const Loaded& l) { Render(w, l); }); };
}

lib::http::Handler coverAbsentHandler() {
  return [](Request& r, Response& w) {
    OnDay(r, w, [&](const Loaded& l) {
      const std::uint64_t teacher = FormID(r, "teacher_id");
      std::set<int> periods;
      // On success `periods` has been filled, with the whole day if none was ticked.
      if (auto problem = AbsenceProblem(r, l, teacher, periods)) return Render(w, l, *problem);
      const std::string name = TeacherNameOf(l, teacher);
      orm::currDB.Transaction([&](const orm::DB& tx) {
        tx.WithConnection([&](Connection& c) {
          for (int p : periods) {
            Param values[] = {dayText(l.Date), teacher, std::int64_t{p}, name};
            // Marking adds to what is stored and removes nothing: periods 1 and 2 followed by 2
            // and 3 leave the teacher absent for 1, 2 and 3.
            c.Execute(
                "INSERT IGNORE INTO `cover_absences` (`day`,`teacher_id`,`period`,`teacher`) "
                "VALUES (?,?,?,?)",
                values);
          }
        });
      });
      seeOther(w, r, DayPath(l));
    });
  };
}

lib::http::Handler coverPresentHandler() {
  return [](Request& r, Response& w) {
    OnDay(r, w, [&](const Loaded& l) {
      const std::uint64_t teacher = FormID(r, "teacher_id");
      Param values[] = {dayText(l.Date), teacher};
      // Their covers go with the absence: the lessons take place after all.
      orm::currDB.Transaction([&](const orm::DB& tx) {
        // Ends the absence for all its periods at once. Both statements take the day and the
        // teacher in that order, so they share `values`.
        tx.WithConnection([&](Connection& c) {
          c.Execute("DELETE FROM `cover_absences` WHERE `day` = ? AND `teacher_id` = ?", values);
          c.Execute("DELETE FROM `covers` WHERE `day` = ? AND `absent_id` = ?", values);
        });
      });
      seeOther(w, r, DayPath(l));
    });
  };
}

lib::http::Handler coverAssignHandler() {
  return [](Request& r, Response& w) {
    OnDay(r, w, [&](const Loaded& l) {
      if (l.Closed) return Render(w, l, *l.Closed);
      const std::uint64_t activity = FormID(r, "activity_id"), teacher = FormID(r, "teacher_id");
      // Kept as an optional because 0 is a real period: an unreadable value must match no lesson
      // instead of the first one of the day.
      const auto period = orm::Id(r.FormValue("period")).Value();
      // The needs are worked out afresh from the day just loaded, so a form from an older page
      // cannot assign a lesson that no longer needs cover.
      for (const CoverNeed& need : coverNeeds(l.Facts)) {
        if (!period || need.ActivityID != activity || need.Period != static_cast<int>(*period))
          continue;
        // The teacher must still be a candidate now. If `StoreCover` finds them taken in the
        // meantime, the break leads to the same refusal as for a teacher who was never free.
        for (const CoverCandidate& c : coverCandidates(l.Facts, need))
          if (c.ID == teacher) {
            if (StoreCover(l, need, c)) return seeOther(w, r, DayPath(l));
            break;
          }
        std::string name = TeacherNameOf(l, teacher);
        return Render(w, l,
                      tr("{1} cannot cover period {2} of {3}: they are not free and "
                         "available then, or already cover another lesson.",
                         {name.empty() ? tr("That teacher") : name, std::to_string(need.Period + 1),
                          need.Class}));
      }
      Render(w, l,
             tr("That lesson is not one to cover on this day (the timetable or the absence "
                "changed): nothing was assigned."));
    });
  };
}

lib::http::Handler coverUnassignHandler() {
  return [](Request& r, Response& w) {
    OnDay(r, w, [&](const Loaded& l) {
      Param values[] = {dayText(l.Date), FormID(r, "activity_id"),
                        static_cast<std::int64_t>(FormID(r, "period"))};
      orm::currDB.WithConnection([&](Connection& c) {
        // The absence stays, so a lesson that still needs cover is listed as uncovered again. If
        // no row matches, nothing changes and the redirect follows all the same.
        c.Execute("DELETE FROM `covers` WHERE `day` = ? AND `activity_id` = ? AND `period` = ?",
                  values);
      });
      seeOther(w, r, DayPath(l));
    });
  };
}

}  // namespace api
