// Generating on the real database with the real fet-cl: blocks, shared lessons and availability
// placed as asked (our checker agrees), timetables kept in and read from the database, the count
// that refuses a school before FET runs, one run at a time across servers through the lock, and
// the week and availability kept whole or not at all.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/timetable/availability.h"
#include "core/timetable/checker.h"
#include "core/timetable/files.h"
#include "core/timetable/generate.h"
#include "lib/error.h"
#include "orm/db.h"
#include "orm/records.h"
#include "support/database.h"
#include "support/model.h"
#include "support/school.h"

namespace {
namespace fs = std::filesystem;
using namespace timetable;
using namespace std::chrono_literals;

// Each test gets a database of its own and a runner, store and lock to go with it, so timetables
// and lock rows do not carry over to the next test. store_ and lock_ begin on an empty handle
// because the members are built before SetUp points orm::currDB at a database; SetUp then replaces
// both.
class Generation : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a server this returns from SetUp and the test body is not run. TearDown still is, so
    // it touches only members that are ready from construction.
    REQUIRE_TEST_DB();
    test_support::UseFreshModel("timetable_generate");
    store_ = Store(orm::currDB);
    lock_ = GenerationLock(orm::currDB, "this server");
  }
  void TearDown() override {
    // The runner is destroyed before the folder, as its child may be the script that lies there.
    runner_.reset();
    fs::remove_all(scratch_);
  }

  // Runs one generation to its end: StartGeneration returns while the run goes on, and Wait blocks
  // until it is over, so the status is the final one. A refusal fails the test, so tests that
  // expect one call StartGeneration themselves.
  RunStatus Generate(const School& school, const Week& week, std::string program = "fet-cl") {
    auto refused = StartGeneration(*runner_, school, week, store_, lock_, std::move(program));
    EXPECT_FALSE(refused) << *refused;
    runner_->Wait();
    return runner_->Status();
  }

  // A program that ignores FET's arguments and takes its time.
  std::string SlowProgram() {
    fs::path script = scratch_ / "slow-fet";
    // The stream is a temporary, closed when this statement ends, because a file still open for
    // writing cannot be executed. exec puts sleep in the shell's place, so the pid the runner
    // holds is the sleeper's own and ending it leaves no orphan.
    std::ofstream(script) << "#!/bin/sh\nexec sleep 30\n";
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }

  fs::path scratch_ = MakeTempFolder();
  Store store_{orm::DB()};
  GenerationLock lock_{orm::DB(), ""};
  std::unique_ptr<Runner> runner_ = std::make_unique<Runner>();
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// 6 classes of 24 hours in a week of 5 days of 6 periods, with blocks in every class, shared
// lessons of two classes with one teacher and of one class with two teachers, unavailable
// periods and a free day.
School RealWeekSchool() {
  // Each class gets its 24 hours as three activities of 4 and six of 2, so class 1 has ids 1 to 9,
  // class 2 has 10 to 18, and there are 54 in all.
  School s = test_support::MakeSchool(14, 6, 10, 24);
  // A class's 4-hour activities have three ids in a row, so at least one is even and gets split:
  // id 2 in class 1, ids 10 and 12 in class 2.
  for (Lessons& a : s.Activities)
    if (a.Hours == 4 && a.ActivityID % 2 == 0) a.Blocks = {2, 2};
  // Class 1 and 2's first activities become one lesson taught by the first one's teacher.
  auto first_of = [&](std::uint64_t cls) -> Lessons& {
    for (Lessons& a : s.Activities)
      if (a.ClassID == cls) return a;
    throw lib::Error("no activity");
  };
  Lessons& a1 = first_of(1);
  Lessons& a2 = first_of(2);
  // Activities of one group are one lesson, so teacher, hours and blocks must agree. Id 10 had
  // teacher 10 and blocks {2, 2}; it takes teacher 1 and no blocks from id 1, while id 12 still
  // gives class 2 a block.
  a2.TeacherID = a1.TeacherID;
  a2.Hours = a1.Hours;
  a2.Blocks = a1.Blocks;
  a1.Group = a2.Group = 1;
  // In class 3, two teachers teach one lesson together.
  Lessons& a3 = first_of(3);
  std::uint64_t next = s.Activities.back().ActivityID + 1;
  s.Activities.push_back({next, 14, 3, a3.SubjectID, a3.Hours, a3.Blocks, 2});
  a3.Group = 2;
  // Slots are day and period, both counted from 0: {4, 5} is the last period of the last day.
  s.Unavailable[1] = {{0, 0}, {0, 1}, {4, 5}};
  s.Unavailable[14] = {{2, 0}, {2, 1}, {2, 2}};
  s.MaxDays[2] = 4;
  return s;
}

Week RealWeek() {
  Week w;
  w.Days = 5;
  // A break lies between 10:45 and 10:55 and the lengths differ, so the times cannot be worked out
  // from a first start and a fixed length.
  w.Periods = {{"07:50", "08:50"}, {"08:50", "09:50"}, {"09:50", "10:45"},
               {"10:55", "11:50"}, {"11:50", "12:45"}, {"12:45", "13:40"}};
  w.Limit = 120;
  w.Rules.StudentsGaps = {100, 0, 0};
  // The second value is the least and the third the most hours a day. Over 5 days that allows 15
  // to 30 hours, and a class has 24.
  w.Rules.StudentsHoursDay = {100, 3, 6};
  w.Rules.DifferentDays = {95, 1, 0};
  return w;
}

TEST_F(Generation, BlocksSharedLessonsAndAvailabilityPassTheChecker) {
  School school = RealWeekSchool();
  Week week = RealWeek();
  ASSERT_TRUE(Overfull(school, week).empty()) << Joined(Overfull(school, week));
  RunStatus status = Generate(school, week);
  ASSERT_EQ(status.State, RunState::Done) << status.Message << "\n" << Joined(status.Details);

  // This store took no part in the run, so what it returns comes from the database.
  auto t = Store(orm::currDB).Latest();
  ASSERT_TRUE(t);
  auto faults = Check(*t, school, week);
  EXPECT_TRUE(faults.empty()) << Joined(faults);
  EXPECT_EQ(t->Week.Periods[3].Starts, "10:55");
  // Every activity has as many placed rows as lessons; blocks come back as one row each.
  std::size_t rows = 0;
  // Each member of a shared lesson counts its own rows. Four hours in blocks {2, 2} add two rows,
  // not four.
  for (const Lessons& a : school.Activities) rows += a.Split().size();
  EXPECT_EQ(t->Lessons.size(), rows);
  auto grid = GridOf(*t, Whose::Class, 1);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->Hours, 24);
  EXPECT_EQ(grid->Rows[0].Period, "07:50-08:50");

  auto files = store_.Files(t->ID);
  for (const char* kept : {"solvia_data_and_timetable.fet", "solvia_activities.xml"})
    EXPECT_NE(std::find(files.begin(), files.end(), kept), files.end()) << kept;
  auto input = store_.File(t->ID, Runner::kInputName);
  ASSERT_TRUE(input);
  EXPECT_NE(input->find("ConstraintTeacherNotAvailableTimes"), std::string::npos);
  EXPECT_FALSE(store_.File(t->ID, "../../etc/passwd"));
  EXPECT_FALSE(lock_.Holder()) << "the lock is given back";
}

TEST_F(Generation, AnOverfullSchoolIsRefusedWithEveryCauseAndTheOldTimetableStays) {
  // A finished timetable has to exist first, or there would be nothing for the later failures to
  // leave in place.
  ASSERT_EQ(Generate(test_support::MakeSchool(4, 2, 4, 10), Week{}).State, RunState::Done);
  auto before = store_.Latest();
  ASSERT_TRUE(before);

  // One teacher takes all three classes, hence 3 * 40 = 120 hours in the refusal.
  School overfull = test_support::MakeSchool(1, 3, 4, 40);
  overfull.Activities.front().Blocks = {overfull.Activities.front().Hours};
  auto refused = StartGeneration(*runner_, overfull, Week{}, store_, lock_);
  ASSERT_TRUE(refused);
  // Both sides are booleans: the first four causes must be in the text and the last must not, as
  // the block of 4 set above is no reason to refuse.
  for (const char* cause :
       {"Class 1A has 40 hours", "Class 2A has 40 hours", "Class 3A has 40 hours",
        "Teacher Teacher 1 has 120 hours", "A lesson of 4 periods"})
    EXPECT_EQ(refused->find(cause) == std::string::npos,
              std::string_view(cause) == "A lesson of 4 periods")
        << cause << "\n"
        << *refused;
  // Done is left from the first run; a refused start does not touch the runner's status.
  EXPECT_EQ(runner_->Status().State, RunState::Done) << "FET did not run";
  EXPECT_EQ(store_.Latest()->ID, before->ID);

  // FET's own failure: the cause in words first, FET's lines kept as the details.
  Week tight;
  // The count made before the run does not look at this rule, so the school is let through and the
  // failure is FET's own.
  tight.Rules.StudentsHoursDay = {100, 0, 1};  // a block of two is more than a class's day
  School blocks = test_support::MakeSchool(4, 2, 4, 10);
  blocks.Activities.front().Blocks = {2, 2};
  RunStatus failed = Generate(blocks, tight);
  EXPECT_EQ(failed.State, RunState::Failed);
  EXPECT_NE(failed.Message.find("FET cannot build this timetable"), std::string::npos)
      << failed.Message;
  EXPECT_NE(failed.Message.find("The previous timetable stays."), std::string::npos);
  EXPECT_FALSE(failed.Details.empty());
  EXPECT_EQ(store_.Latest()->ID, before->ID);
  // A failed run is recorded with its message although Latest passes over it.
  auto outcome = store_.LastOutcome();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->State, "failed");
  EXPECT_EQ(outcome->Message, failed.Message);
}

TEST_F(Generation, OneRunAtATimeAndTheChildEndsOnCancelAndAtTheLimit) {
  School school = test_support::MakeSchool(2, 1, 2, 4);
  ASSERT_FALSE(StartGeneration(*runner_, school, {}, store_, lock_, SlowProgram()));
  pid_t child = 0;
  // The child starts some time after StartGeneration returns, so its pid is polled for up to 100 *
  // 10 ms, stopping at the first one that is not 0.
  for (int i = 0; i < 100 && !(child = runner_->Child()); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GT(child, 0);
  auto second = StartGeneration(*runner_, school, {}, store_, lock_, SlowProgram());
  ASSERT_TRUE(second);
  EXPECT_NE(second->find("being generated already"), std::string::npos);
  // Another server meets the lock.
  Runner other;
  auto elsewhere = StartGeneration(other, school, {}, store_,
                                   GenerationLock(orm::currDB, "other server"), SlowProgram());
  ASSERT_TRUE(elsewhere);
  EXPECT_NE(elsewhere->find("on another server"), std::string::npos) << *elsewhere;
  EXPECT_EQ(other.Status().State, RunState::Idle);

  EXPECT_TRUE(runner_->Cancel());
  runner_->Wait();
  EXPECT_EQ(runner_->Status().State, RunState::Cancelled);
  // Signal 0 sends nothing and only asks whether the process exists. An ended child that nobody
  // has waited for still counts as existing, so this holds only after Wait.
  EXPECT_NE(kill(child, 0), 0) << "the child still runs";
  EXPECT_EQ(store_.LastOutcome()->State, "cancelled");
  EXPECT_FALSE(lock_.Holder());

  Week short_limit;
  // One second against a program that sleeps for 30. Generate also needs the lock that the
  // cancelled run gave back.
  short_limit.Limit = 1;
  RunStatus status = Generate(school, short_limit, SlowProgram());
  EXPECT_EQ(status.State, RunState::Failed);
  EXPECT_NE(status.Message.find("within the limit of 1 seconds"), std::string::npos)
      << status.Message;
  EXPECT_FALSE(store_.Latest());
}

TEST_F(Generation, TheLockHasOneWinnerAndAStaleOwnerIsTakenOver) {
  // The last argument is how long a heartbeat stays good; past it the lock may be taken over.
  GenerationLock a(orm::currDB, "server a", 2s), b(orm::currDB, "server b", 2s);
  // Two servers at once: exactly one wins.
  bool won_a = false, won_b = false;
  std::thread ta([&] { won_a = a.TryAcquire(); });
  std::thread tb([&] { won_b = b.TryAcquire(); });
  ta.join();
  tb.join();
  ASSERT_NE(won_a, won_b);
  GenerationLock& winner = won_a ? a : b;
  GenerationLock& loser = won_a ? b : a;
  // The holder is read from the database, so a knows the winner even when it lost.
  EXPECT_EQ(a.Holder(), winner.Owner());
  EXPECT_TRUE(winner.Beat());
  EXPECT_FALSE(loser.Beat());
  EXPECT_FALSE(loser.TryAcquire());

  // The winner dies: its row stays running until its heartbeat is stale, then is taken over.
  std::uint64_t abandoned = store_.Begin(winner.Owner(), "<fet/>", Week{}, {});
  // Setting the heartbeat back 3 seconds, past the 2 allowed, makes it stale without waiting.
  orm::currDB.Exec("UPDATE generation_lock SET heartbeat = NOW(3) - INTERVAL 3 SECOND");
  EXPECT_FALSE(loser.Holder());
  std::string previous;
  ASSERT_TRUE(loser.TryAcquire(&previous));
  EXPECT_EQ(previous, winner.Owner());
  // Taking the lock does not close the dead owner's run. TryAcquire hands back the old owner's
  // name so that its running rows can be marked failed.
  store_.EndAbandoned(previous);
  EXPECT_EQ(
      test_support::Column("SELECT state FROM timetables WHERE id = " + std::to_string(abandoned)),
      "failed");
  loser.Release();
  EXPECT_FALSE(a.Holder());
}

TEST_F(Generation, OldTimetablesArePrunedAndTheLatestDoneStays) {
  Timetable t;
  t.Lessons = {{0, 0, 1, 0, 1, 1, 1, 1, "T", "C", "S"}};
  std::uint64_t done = store_.Begin("x", "<fet/>", Week{}, {});
  store_.Keep(done, t, {{"a.html", "<p>"}}, {"line"}, "ok");
  // With the runs before and after this loop, kKept + 5 are begun, so pruning has to happen. The
  // failures store no files, which leaves one timetable with files at the end.
  for (int i = 0; i < Store::kKept + 3; ++i)
    store_.End(store_.Begin("x", "<fet/>", Week{}, {}), "failed", "no", {});
  std::uint64_t last = store_.Begin("x", "<fet/>", Week{}, {});
  store_.Keep(last, t, {{"a.html", "<p>"}}, {}, "ok");
  EXPECT_EQ(test_support::Column("SELECT COUNT(*) FROM timetables"), std::to_string(Store::kKept));
  EXPECT_EQ(test_support::Column("SELECT COUNT(DISTINCT timetable_id) FROM timetable_files"), "1");
  EXPECT_EQ(store_.Latest()->ID, last);
}

TEST_F(Generation, TheWeekAndAvailabilityAreStoredWholeOrNotAtAll) {
  Week week = RealWeek();
  SaveWeek(orm::currDB, week);
  Week read = LoadWeek(orm::currDB);
  EXPECT_EQ(read.Days, 5);
  EXPECT_EQ(read.PeriodNames(), week.PeriodNames());
  EXPECT_EQ(read.Limit, 120);
  EXPECT_EQ(read.Rules.StudentsHoursDay.Min, 3);

  Week bad = week;
  // Only one of the six periods is wrong, yet none of the week may be stored.
  bad.Periods[4].Starts = "25:00";
  EXPECT_THROW(SaveWeek(orm::currDB, bad), lib::Error);
  EXPECT_EQ(LoadWeek(orm::currDB).PeriodNames(), week.PeriodNames());

  SaveUnavailable(orm::currDB, 7, {{0, 0}, {4, 5}}, read);
  // {1, 1} is valid, but day 5 is outside days 0 to 4, so neither slot is saved and the earlier
  // two stay.
  EXPECT_THROW(SaveUnavailable(orm::currDB, 7, {{1, 1}, {5, 0}}, read), lib::Error);
  EXPECT_EQ(LoadUnavailable(orm::currDB, 7), (Slots{{0, 0}, {4, 5}}));
  // A shorter week drops what falls outside it.
  week.Days = 4;
  SaveWeek(orm::currDB, week);
  EXPECT_EQ(LoadUnavailable(orm::currDB, 7), (Slots{{0, 0}}));
}

TEST_F(Generation, TheOldWeekFileIsReadOnceAndRemoved) {
  fs::path file = scratch_ / "timetable-week.json";
  std::ofstream(file) << R"({"days": 5, "periods": 7, "start": "07:45"})";
  ImportWeekFile(orm::currDB, file);
  Week read = LoadWeek(orm::currDB);
  EXPECT_EQ(read.Days, 5);
  EXPECT_EQ(read.PeriodCount(), 7);
  // Seven periods of an hour from 07:45 with no break end at 14:45.
  EXPECT_EQ(read.Periods.back().Ends, "14:45");
  EXPECT_FALSE(fs::exists(file));
  // A week is stored by now, so a file that turns up again must not replace it: 5 days stay, not
  // 2.
  std::ofstream(file) << R"({"days": 2, "periods": 2, "start": "07:45"})";
  ImportWeekFile(orm::currDB, file);
  EXPECT_EQ(LoadWeek(orm::currDB).Days, 5);
}

}  // namespace
