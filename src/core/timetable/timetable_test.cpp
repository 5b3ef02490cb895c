// The timetable library against the real fet-cl: export, run, reading FET's output back, keeping
// the result, and the ways a run can end badly.
#include <gtest/gtest.h>
#include <signal.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include "core/timetable/files.h"
#include "core/timetable/generate.h"
#include "core/timetable/school.h"
#include "core/timetable/store.h"
#include "lib/error.h"
#include "support/school.h"

namespace {
namespace fs = std::filesystem;
using namespace timetable;
using namespace std::chrono_literals;
using test_support::MakeSchool;

class TimetableRun : public ::testing::Test {
 protected:
  void TearDown() override {
    runner_.reset();
    fs::remove_all(var_);
  }

  RunStatus Generate(const School& school, Week week = {}, std::chrono::seconds limit = 60s,
                     std::string program = "fet-cl") {
    auto refused = StartGeneration(*runner_, school, week, store_, limit, std::move(program));
    EXPECT_FALSE(refused) << *refused;
    runner_->Wait();
    return runner_->Status();
  }

  // A program that ignores FET's arguments and takes its time.
  std::string SlowProgram() {
    fs::path script = var_ / "slow-fet";
    std::ofstream(script) << "#!/bin/sh\nexec sleep 30\n";
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }

  fs::path var_ = MakeTempFolder();
  Store store_{var_};
  std::unique_ptr<Runner> runner_ = std::make_unique<Runner>();
};

TEST_F(TimetableRun, RealisticSchoolPlacesEveryHourOnceWithoutClashes) {
  School school = MakeSchool(40, 12, 15, 25);
  ASSERT_EQ(school.TotalHours(), 300);
  RunStatus status = Generate(school);
  ASSERT_EQ(status.State, RunState::Done) << status.Message;
  EXPECT_EQ(status.Total, 300);
  EXPECT_FALSE(status.Lines.empty());

  auto t = store_.Latest();
  ASSERT_TRUE(t);
  std::map<std::uint64_t, int> hours_of;
  std::set<std::tuple<std::uint64_t, int, int>> teacher_slots, class_slots;
  for (const Placed& p : t->Lessons) {
    ++hours_of[p.ActivityID];
    EXPECT_TRUE(teacher_slots.emplace(p.TeacherID, p.Day, p.Period).second)
        << p.Teacher << " twice on day " << p.Day << " period " << p.Period;
    EXPECT_TRUE(class_slots.emplace(p.ClassID, p.Day, p.Period).second)
        << p.Class << " twice on day " << p.Day << " period " << p.Period;
    EXPECT_LT(p.Day, 6);
    EXPECT_LT(p.Period, 6);
  }
  for (const Lessons& a : school.Activities) EXPECT_EQ(hours_of[a.ActivityID], a.Hours);
  EXPECT_EQ(t->Lessons.size(), 300u);

  for (const auto& [id, name] : school.Classes) {
    auto grid = GridOf(*t, Whose::Class, id);
    ASSERT_TRUE(grid) << name;
    EXPECT_EQ(grid->Title, name);
    EXPECT_EQ(grid->Hours, 25);
    int filled = 0;
    for (const Row& row : grid->Rows)
      for (const Cell& cell : row.Cells) filled += !cell.Subject.empty() && !cell.With.empty();
    EXPECT_EQ(filled, 25) << name;
  }
  auto folder = store_.LatestFolder();
  for (const char* kept : {"solvia.fet", "timetable.json", "fet/solvia_index.html",
                           "fet/solvia_data_and_timetable.fet"})
    EXPECT_TRUE(fs::exists(*folder / kept)) << kept;
}

TEST_F(TimetableRun, NamesWithSpecialCharactersReadBackInFetUnchanged) {
  School school;
  school.Name = "Liceo \"Dante\" & <Co>";
  school.Teachers = {{1, "Anna & Bob <x>"}, {2, "O'Neil \"Jr\" +1"}};
  school.Classes = {{1, "1A, b+"}, {2, "2<B>&'c'"}};
  school.Subjects = {{1, "Maths & \"Physics\""}, {2, "Art, <drawing> + 'design'"}};
  school.Activities = {{1, 1, 1, 1, 2}, {2, 2, 2, 2, 3}, {3, 1, 2, 2, 1}};
  ASSERT_EQ(Generate(school).State, RunState::Done) << runner_->Status().Message;

  auto data = ReadFile(*store_.LatestFolder() / "fet/solvia_data_and_timetable.fet");
  ASSERT_TRUE(data);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(data->c_str()));
  pugi::xml_node fet = doc.child("fet");
  EXPECT_STREQ(fet.child_value("Institution_Name"), school.Name.c_str());
  auto names = [&](const char* list, const char* item) {
    std::set<std::string> out;
    for (pugi::xml_node n : fet.child(list).children(item)) out.insert(n.child_value("Name"));
    return out;
  };
  auto values = [](const std::map<std::uint64_t, std::string>& m) {
    std::set<std::string> out;
    for (const auto& [id, name] : m) out.insert(name);
    return out;
  };
  EXPECT_EQ(names("Teachers_List", "Teacher"), values(school.Teachers));
  EXPECT_EQ(names("Students_List", "Year"), values(school.Classes));
  EXPECT_EQ(names("Subjects_List", "Subject"), values(school.Subjects));

  auto t = store_.Latest();
  ASSERT_EQ(t->Lessons.size(), 6u);
  auto grid = GridOf(*t, Whose::Teacher, 2);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->Title, "O'Neil \"Jr\" +1");
  EXPECT_EQ(grid->Hours, 3);
}

TEST_F(TimetableRun, AnOverfullSchoolSaysWhyInPlainWordsAndKeepsTheOldTimetable) {
  ASSERT_EQ(Generate(MakeSchool(4, 2, 4, 10)).State, RunState::Done);
  auto before = store_.LatestFolder();

  struct Case {
    const char* what;
    School school;
    const char* says;
  };
  School overfull_class = MakeSchool(4, 1, 4, 40);
  School overfull_teacher = MakeSchool(1, 2, 4, 20);
  for (const Case& c : {Case{"class", overfull_class, "class 1A"},
                        Case{"teacher", overfull_teacher, "teacher Teacher 1"}}) {
    RunStatus status = Generate(c.school);
    EXPECT_EQ(status.State, RunState::Failed) << c.what;
    EXPECT_NE(status.Message.find(c.says), std::string::npos) << status.Message;
    EXPECT_NE(status.Message.find("40"), std::string::npos) << status.Message;
    EXPECT_EQ(status.Message.find("Automatic"), std::string::npos) << status.Message;
    EXPECT_NE(status.Message.find("The previous timetable stays."), std::string::npos);
    EXPECT_EQ(store_.LatestFolder(), before) << c.what;
  }
  EXPECT_EQ(store_.Latest()->Lessons.size(), 20u);
}

TEST_F(TimetableRun, OneRunAtATimeAndTheChildEndsOnCancelAndAtTheLimit) {
  School school = MakeSchool(2, 1, 2, 4);
  ASSERT_FALSE(StartGeneration(*runner_, school, {}, store_, 60s, SlowProgram()));
  pid_t child = 0;
  for (int i = 0; i < 100 && !(child = runner_->Child()); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GT(child, 0);
  auto second = StartGeneration(*runner_, school, {}, store_, 60s, SlowProgram());
  ASSERT_TRUE(second);
  EXPECT_NE(second->find("being generated already"), std::string::npos);
  EXPECT_EQ(runner_->Child(), child);

  EXPECT_TRUE(runner_->Cancel());
  runner_->Wait();
  EXPECT_EQ(runner_->Status().State, RunState::Cancelled);
  EXPECT_NE(kill(child, 0), 0) << "the child still runs";
  EXPECT_FALSE(runner_->Cancel());

  RunStatus status = Generate(school, {}, 1s, SlowProgram());
  EXPECT_EQ(status.State, RunState::Failed);
  EXPECT_NE(status.Message.find("within the limit of 1 seconds"), std::string::npos)
      << status.Message;
  EXPECT_FALSE(store_.LatestFolder());
}

TEST_F(TimetableRun, RefusedBeforeFetRuns) {
  School empty = MakeSchool(2, 2, 2, 0);
  Week bad;
  bad.Start = "8 o'clock";
  auto refused = StartGeneration(*runner_, empty, {}, store_, 60s);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("no activities"), std::string::npos);
  EXPECT_TRUE(StartGeneration(*runner_, MakeSchool(2, 2, 2, 4), bad, store_, 60s));
  EXPECT_EQ(runner_->Status().State, RunState::Idle);
  RunStatus missing = Generate(MakeSchool(2, 2, 2, 4), {}, 60s, "no-such-fet-program");
  EXPECT_EQ(missing.State, RunState::Failed);
  EXPECT_NE(missing.Message.find("cannot be started"), std::string::npos) << missing.Message;
}

TEST(Week, NamesProblemsAndTheFile) {
  Week week;
  EXPECT_EQ(week.DayNames(), (std::vector<std::string>{"Monday", "Tuesday", "Wednesday", "Thursday",
                                                       "Friday", "Saturday"}));
  EXPECT_EQ(week.PeriodNames(),
            (std::vector<std::string>{"08:00", "09:00", "10:00", "11:00", "12:00", "13:00"}));
  struct Case {
    int days, periods;
    const char* start;
    bool good;
  };
  for (const Case& c :
       {Case{5, 8, "07:45", true}, Case{0, 6, "08:00", false}, Case{8, 6, "08:00", false},
        Case{5, 15, "08:00", false}, Case{5, 6, "8:00", false}, Case{5, 6, "24:00", false},
        Case{5, 6, "20:00", false}, Case{5, 4, "20:00", true}}) {
    Week w{c.days, c.periods, c.start};
    EXPECT_EQ(!w.Problem(), c.good) << c.days << " " << c.periods << " " << c.start;
  }
  fs::path folder = MakeTempFolder();
  fs::path file = folder / "sub" / "week.json";
  EXPECT_EQ(LoadWeek(file).Days, 6);
  SaveWeek(file, Week{5, 8, "07:45"});
  Week read = LoadWeek(file);
  EXPECT_EQ(read.Days, 5);
  EXPECT_EQ(read.Periods, 8);
  EXPECT_EQ(read.PeriodNames().back(), "14:45");
  std::ofstream(file) << "{\"days\": 99}";
  EXPECT_THROW(LoadWeek(file), lib::Error);
  fs::remove_all(folder);
}

}  // namespace
