// Changes by hand on the real database, and generation around kept lessons with the real
// fet-cl: versions made only on the latest one (one of two at once), nothing stored on a
// refusal, going back, the line of versions kept within its bound, a few hundred random moves on
// one of FET's Italian example schools after which the checker still passes, and locked (or
// unchanged) lessons where they were after generating again.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include "core/api/timetable_import.h"
#include "core/renderer/renderer.h"
#include "core/timetable/adjust.h"
#include "core/timetable/changes.h"
#include "core/timetable/checker.h"
#include "core/timetable/generate.h"
#include "core/timetable/versions.h"
#include "lib/http/response.h"
#include "support/database.h"
#include "support/model.h"
#include "support/school.h"

namespace {
using namespace timetable;

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

std::string Count(const std::string& table) {
  return test_support::Column("SELECT COUNT(*) FROM " + table);
}

class Adjusting : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DB();
    test_support::UseFreshModel("timetable_adjust");
    store_ = Store(orm::currDB);
    versions_ = Versions(orm::currDB);
  }

  // Generates `school` with fet-cl; the latest timetable afterwards.
  Timetable Generate(const School& school, const Week& week, const Origin& origin = {}) {
    Runner runner;
    auto refused = StartGeneration(runner, school, week, store_,
                                   GenerationLock(orm::currDB, "adjust test"), "fet-cl", origin);
    EXPECT_FALSE(refused) << *refused;
    runner.Wait();
    RunStatus status = runner.Status();
    EXPECT_EQ(status.State, RunState::Done) << status.Message << "\n" << Joined(status.Details);
    auto t = store_.Latest();
    if (!t) throw lib::Error("no timetable");
    return *t;
  }

  // A move of `lesson` of `t` to where it is not, made through a proposal as the page does.
  std::variant<std::uint64_t, std::string> MoveBy(const Timetable& t, const School& school,
                                                  const LessonRef& lesson, int day, int period,
                                                  bool accept_warnings = true) {
    Change c;
    c.Lesson = lesson;
    c.Day = day;
    c.Period = period;
    Proposal p = Propose(t, school, t.Week, c);
    if (!p.Allowed(accept_warnings)) return p.Refusal + Joined(p.Clashes) + Joined(p.Warnings);
    return versions_.Commit(t.ID, 0, p.Moves, "deputy", p.Note);
  }

  Store store_{orm::DB()};
  Versions versions_{orm::DB()};
};

// A week without the gaps rule, so that most moves to a free period are allowed.
Week Loose() {
  Week w;
  w.Days = 5;
  w.Periods = Week::HourlyPeriods("08:00", 6);
  w.Rules.StudentsGaps = {0, 0, 0};
  w.Limit = 60;
  return w;
}

// A period of `t` where neither the lesson's teacher nor its class has a lesson.
std::pair<int, int> FreeFor(const Timetable& t, const Placed& l) {
  for (int d = 0; d < t.Week.Days; ++d)
    for (int p = 0; p + l.Length <= t.Week.PeriodCount(); ++p) {
      bool busy = false;
      for (const Placed& o : t.Lessons)
        if ((o.TeacherID == l.TeacherID || o.ClassID == l.ClassID) && o.Day == d &&
            o.Period < p + l.Length && p < o.Period + o.Length)
          busy = true;
      if (!busy) return {d, p};
    }
  return {-1, -1};
}

// The teacher other than `except` with the most single periods of `t` where neither they nor
// `class_id` has a lesson, the lessons of activity `leaving` not counted: whoever takes over a
// lesson of that class then surely finds room, whatever FET made of the rest.
std::uint64_t RoomiestTeacher(const Timetable& t, const School& school, std::uint64_t class_id,
                              std::uint64_t leaving, std::uint64_t except) {
  std::uint64_t best = 0;
  int most = -1;
  for (const auto& [teacher, name] : school.Teachers) {
    if (teacher == except) continue;
    int free = 0;
    for (int d = 0; d < t.Week.Days; ++d)
      for (int p = 0; p < t.Week.PeriodCount(); ++p) {
        bool busy = false;
        for (const Placed& o : t.Lessons)
          if (o.ActivityID != leaving && (o.TeacherID == teacher || o.ClassID == class_id) &&
              o.Day == d && o.Period <= p && p < o.Period + o.Length)
            busy = true;
        free += busy ? 0 : 1;
      }
    if (free > most) std::tie(best, most) = std::pair(teacher, free);
  }
  return best;
}

TEST_F(Adjusting, AChangeIsANewVersionOnlyOnTheLatestAndOneOfTwoAtOnceStays) {
  School school = test_support::MakeSchool(6, 3, 5, 20);
  Timetable root = Generate(school, Loose());
  const Placed& first = root.Lessons.front();
  LessonRef lesson{first.ActivityID, first.Lesson};
  auto [day, period] = FreeFor(root, first);
  ASSERT_GE(day, 0);

  auto made = MoveBy(root, school, lesson, day, period);
  ASSERT_TRUE(std::holds_alternative<std::uint64_t>(made)) << std::get<std::string>(made);
  Timetable v2 = *store_.Latest();
  EXPECT_EQ(v2.ID, std::get<std::uint64_t>(made));
  EXPECT_EQ(v2.ParentID, root.ID);
  EXPECT_EQ(v2.Owner, "deputy");
  EXPECT_EQ(v2.Note.find("Moved "), 0u) << v2.Note;
  EXPECT_EQ(Find(v2, lesson)->Day, day);
  EXPECT_EQ(Find(v2, lesson)->Period, period);
  EXPECT_EQ(Find(*store_.Find(root.ID), lesson)->Day, first.Day) << "the parent stays as it was";
  EXPECT_EQ(v2.Lessons.size(), root.Lessons.size());
  EXPECT_TRUE(Check(v2, school, v2.Week).empty()) << Joined(Check(v2, school, v2.Week));
  auto line = store_.Line();
  ASSERT_EQ(line.size(), 2u);
  EXPECT_EQ(line[0].ID, v2.ID);
  EXPECT_EQ(line[1].ID, root.ID);
  EXPECT_EQ(store_.LastOutcome()->ID, root.ID) << "a hand change is no generation";

  // Made on the version before: refused, nothing stored.
  std::string rows = Count("timetables"), lessons = Count("timetable_lessons");
  auto stale = versions_.Commit(root.ID, 0, {{lesson, 0, 0}}, "other", "late");
  ASSERT_TRUE(std::holds_alternative<std::string>(stale));
  EXPECT_EQ(std::get<std::string>(stale), Versions::kChanged);
  // While a timetable is being generated: refused too.
  GenerationLock generating(orm::currDB, "another server");
  ASSERT_TRUE(generating.TryAcquire());
  auto during = versions_.Commit(v2.ID, 0, {}, "other", "during");
  generating.Release();
  ASSERT_TRUE(std::holds_alternative<std::string>(during));
  EXPECT_NE(std::get<std::string>(during).find("being generated"), std::string::npos);
  EXPECT_EQ(Count("timetables"), rows);
  EXPECT_EQ(Count("timetable_lessons"), lessons);

  // Two people move the same lesson at once: one version is made, the other is refused.
  std::variant<std::uint64_t, std::string> a, b;
  std::thread ta([&] { a = versions_.Commit(v2.ID, 0, {{lesson, 0, 0}}, "a", "a"); });
  std::thread tb([&] { b = versions_.Commit(v2.ID, 0, {{lesson, 1, 0}}, "b", "b"); });
  ta.join();
  tb.join();
  ASSERT_NE(a.index(), b.index());
  EXPECT_EQ(std::get<std::string>(a.index() ? a : b), Versions::kChanged);
  EXPECT_EQ(test_support::Column(
                fmt::format("SELECT COUNT(*) FROM timetables WHERE parent_id = {}", v2.ID)),
            "1");
  Timetable v3 = *store_.Latest();
  EXPECT_EQ(test_support::Column(fmt::format(
                "SELECT COUNT(*) FROM timetable_lessons WHERE timetable_id = {} AND activity_id "
                "= {} AND lesson = {}",
                v3.ID, lesson.Activity, lesson.Lesson)),
            "1")
      << "never a lesson in two places";

  // Going back to the generated one: a new version equal to it.
  auto back = versions_.Commit(v3.ID, root.ID, {}, "deputy", "back");
  ASSERT_TRUE(std::holds_alternative<std::uint64_t>(back));
  Timetable v4 = *store_.Latest();
  EXPECT_EQ(v4.ParentID, v3.ID);
  ASSERT_EQ(v4.Lessons.size(), root.Lessons.size());
  for (std::size_t i = 0; i < v4.Lessons.size(); ++i) {
    EXPECT_EQ(v4.Lessons[i].Day, root.Lessons[i].Day);
    EXPECT_EQ(v4.Lessons[i].Period, root.Lessons[i].Period);
  }

  // A lock is set on the latest version in place, is carried to the next, and stops a move.
  ASSERT_FALSE(versions_.SetLocked(v4.ID, {lesson}, true));
  EXPECT_TRUE(Find(*store_.Latest(), lesson)->Locked);
  EXPECT_EQ(versions_.SetLocked(v3.ID, {lesson}, false), Versions::kChanged);
  auto locked = versions_.Commit(v4.ID, 0, {{lesson, 0, 0}}, "deputy", "locked");
  ASSERT_TRUE(std::holds_alternative<std::string>(locked));
  EXPECT_NE(std::get<std::string>(locked).find("locked"), std::string::npos);
  const Placed& other = v4.Lessons.back();
  auto carried =
      versions_.Commit(v4.ID, 0, {{{other.ActivityID, other.Lesson}, other.Day, other.Period}},
                       "deputy", "same place");
  ASSERT_TRUE(std::holds_alternative<std::uint64_t>(carried));
  EXPECT_TRUE(Find(*store_.Latest(), lesson)->Locked);
}

TEST_F(Adjusting, TheLineOfVersionsIsKeptWithinItsBound) {
  School school = test_support::MakeSchool(4, 2, 4, 10);
  Timetable root = Generate(school, Loose());
  std::uint64_t latest = root.ID;
  for (std::size_t i = 0; i < Store::kLine + 5; ++i) {
    auto made = versions_.Commit(latest, 0, {}, "deputy", fmt::format("change {}", i));
    ASSERT_TRUE(std::holds_alternative<std::uint64_t>(made));
    latest = std::get<std::uint64_t>(made);
    if (i == 3) {
      EXPECT_EQ(store_.Line().back().ID, root.ID) << "back to the generated one";
    }
  }
  EXPECT_EQ(store_.Line().size(), Store::kLine);
  EXPECT_EQ(Count("timetables"), std::to_string(Store::kLine));
  EXPECT_EQ(test_support::Column("SELECT COUNT(DISTINCT timetable_id) FROM timetable_lessons"),
            std::to_string(Store::kLine));
}

TEST_F(Adjusting, LockedLessonsStayWhereTheyAreWhenGeneratedAgainAndSoDoUnchangedOnes) {
  School school = test_support::MakeSchool(8, 4, 6, 22);
  Week week = Loose();
  Timetable root = Generate(school, week);
  // One lesson moved by hand to where FET did not put it (breaking no rule, not even one below
  // 100), then locked with four others.
  Placed moved;
  int day = -1, period = -1;
  for (const Placed& p : root.Lessons) {
    std::tie(day, period) = FreeFor(root, p);
    if (day >= 0 && std::holds_alternative<std::uint64_t>(
                        MoveBy(root, school, {p.ActivityID, p.Lesson}, day, period, false))) {
      moved = p;
      break;
    }
  }
  ASSERT_NE(moved.ActivityID, 0u);
  Timetable v2 = *store_.Latest();
  ASSERT_NE(v2.ID, root.ID);
  std::vector<LessonRef> locks;
  for (std::size_t i = 0; i < v2.Lessons.size(); i += v2.Lessons.size() / 4)
    locks.push_back({v2.Lessons[i].ActivityID, v2.Lessons[i].Lesson});
  if (std::find(locks.begin(), locks.end(), LessonRef{moved.ActivityID, moved.Lesson}) ==
      locks.end())
    locks.push_back({moved.ActivityID, moved.Lesson});
  ASSERT_FALSE(versions_.SetLocked(v2.ID, locks, true));
  v2 = *store_.Latest();

  School around = school;
  around.Fixed = Kept(v2, school, week, false);
  ASSERT_EQ(around.Fixed.size(), locks.size());
  Timetable v3 = Generate(around, week, {"around", v2.ID});
  EXPECT_EQ(v3.Note, "around");
  EXPECT_EQ(v3.ParentID, v2.ID) << "the line goes on through a generation around kept lessons";
  EXPECT_EQ(store_.Line().back().ID, root.ID);
  EXPECT_TRUE(Check(v3, around, week).empty()) << Joined(Check(v3, around, week));
  for (const LessonRef& l : locks) {
    const Placed* was = Find(v2, l);
    const Placed* is = Find(v3, l);
    ASSERT_TRUE(is);
    EXPECT_EQ(std::pair(is->Day, is->Period), std::pair(was->Day, was->Period));
    EXPECT_TRUE(is->Locked) << "the lock is carried";
  }
  EXPECT_EQ(Find(v3, {moved.ActivityID, moved.Lesson})->Day, day);

  // An activity moves to another teacher and one is added: only those are placed anew.
  School changed = school;
  const Lessons& first = school.Activities[0];
  changed.Activities[0].TeacherID =
      RoomiestTeacher(v3, school, first.ClassID, first.ActivityID, first.TeacherID);
  Lessons added = changed.Activities[1];
  added.TeacherID =
      RoomiestTeacher(v3, school, added.ClassID, first.ActivityID, changed.Activities[0].TeacherID);
  added.ActivityID = 999;
  added.Hours = 1;
  added.Blocks = {};
  changed.Activities.push_back(added);
  auto changes = ChangesSince(v3, changed);
  ASSERT_EQ(changes.Added.size(), 1u);
  ASSERT_EQ(changes.Moved.size(), 1u);
  changed.Fixed = Kept(v3, changed, week, true);
  Timetable v4 = Generate(changed, week);
  EXPECT_TRUE(Check(v4, changed, week).empty()) << Joined(Check(v4, changed, week));
  std::size_t stayed = 0;
  for (const Placed& p : v3.Lessons)
    if (p.ActivityID != changed.Activities[0].ActivityID) {
      const Placed* now = Find(v4, {p.ActivityID, p.Lesson});
      ASSERT_TRUE(now);
      EXPECT_EQ(std::pair(now->Day, now->Period), std::pair(p.Day, p.Period));
      ++stayed;
    }
  EXPECT_EQ(changed.Fixed.size(), stayed);
  EXPECT_TRUE(Find(v4, {999, 0}));
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

lib::http::Request Upload(std::string_view field, std::string_view file_name,
                          std::string_view text) {
  lib::http::Request r;
  r.SetMethod("POST");
  r.MutableHeaders().Set("Content-Type", "multipart/form-data; boundary=XyZ");
  std::string disposition = "form-data; name=\"" + std::string(field) + "\"";
  if (!file_name.empty()) disposition += "; filename=\"" + std::string(file_name) + "\"";
  r.SetBody("--XyZ\r\nContent-Disposition: " + disposition + "\r\n\r\n" + std::string(text) +
            "\r\n--XyZ--\r\n");
  return r;
}

TEST_F(Adjusting, HundredsOfRandomMovesOnARealSchoolLeaveATimetableThatHolds) {
  renderer::Use(renderer::NewHTMLRenderer("templates", 0));
  std::string file =
      Slurp("/usr/share/doc/fet-data/examples/FET-5-official/Italy/2009/liceo-scientifico.fet");
  ASSERT_FALSE(file.empty());
  auto confirm = Upload("fet", "", file);
  lib::http::Response imported;
  api::timetableImportConfirmHandler()(confirm, imported);
  ASSERT_EQ(imported.Status(), 303) << imported.Body();
  School school = LoadSchool(orm::currDB);
  Week week = LoadWeek(orm::currDB);
  Timetable t = Generate(school, week);
  ASSERT_TRUE(Check(t, school, week).empty());

  // Mostly swaps of two lessons of a class as long whose teachers are free and available at each
  // other's time and teach on that day already (the likeliest to be allowed), and moves to any
  // period of the week.
  std::mt19937 random(20261221);
  auto free_at = [&](std::uint64_t teacher, const Placed& at, const Placed& except) {
    if (auto away = school.Unavailable.find(teacher); away != school.Unavailable.end())
      for (int k = 0; k < at.Length; ++k)
        if (away->second.contains({at.Day, at.Period + k})) return false;
    bool teaches_that_day = false;
    for (const Placed& o : t.Lessons) {
      if (o.TeacherID != teacher || &o == &except || o.Day != at.Day) continue;
      if (o.Period < at.Period + at.Length && at.Period < o.Period + o.Length) return false;
      teaches_that_day = true;
    }
    return teaches_that_day;
  };
  int accepted = 0, refused = 0, warned = 0;
  for (int i = 0; i < 800; ++i) {
    const Placed& a = t.Lessons[random() % t.Lessons.size()];
    Change c;
    c.Lesson = {a.ActivityID, a.Lesson};
    if (random() % 4) {
      std::vector<const Placed*> partners;
      for (const Placed& b : t.Lessons)
        if (b.ClassID == a.ClassID && b.Length == a.Length && &b != &a &&
            free_at(a.TeacherID, b, a) && free_at(b.TeacherID, a, b))
          partners.push_back(&b);
      if (partners.empty()) continue;
      const Placed& b = *partners[random() % partners.size()];
      c.What = Change::Kind::Swap;
      c.With = {b.ActivityID, b.Lesson};
    } else {
      c.Day = static_cast<int>(random() % week.Days);
      c.Period = static_cast<int>(random() % week.PeriodCount());
    }
    Proposal p = Propose(t, school, week, c);
    if (!p.Allowed(true)) {
      ++refused;
      continue;
    }
    warned += p.Warnings.empty() ? 0 : 1;
    auto made = versions_.Commit(t.ID, 0, p.Moves, "deputy", p.Note);
    ASSERT_TRUE(std::holds_alternative<std::uint64_t>(made)) << std::get<std::string>(made);
    ++accepted;
    t = *store_.Latest();
  }
  std::cout << "800 random changes: " << accepted << " made (" << warned << " with a warning), "
            << refused << " refused\n";
  RecordProperty("accepted", accepted);
  EXPECT_GE(accepted, 30);
  EXPECT_GE(refused, 50);
  auto faults = Check(t, school, week);
  EXPECT_TRUE(faults.empty()) << Joined(faults);
}

}  // namespace
