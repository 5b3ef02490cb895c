#pragma once
// The school week a timetable is built for, kept in the database: how many days (from Monday),
// each period with its start and end time, how long FET may search, and the rules FET is given
// with their weights (100 is a rule that must hold, 0 is a rule left out; FET takes the gaps
// rules and a fewest number of hours only at 0 or 100). The periods are named
// after their times ("08:00-08:55"), which is also how FET's input names them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orm {
class DB;
}

namespace timetable {

struct Period {
  std::string Starts;  // "HH:MM"
  std::string Ends;
};

// A rule's weight and its bound (Max for gaps and "most hours", Min for "fewest hours" and
// "days between lessons").
struct Rule {
  int Weight = 0;
  int Min = 0;
  int Max = 0;

  bool On() const { return Weight > 0; }
  bool Must() const { return Weight >= 100; }
};

struct Rules {
  Rule StudentsGaps{100, 0, 0};     // Max: gaps a week of each class
  Rule StudentsHoursDay{0, 0, 14};  // Min and Max: hours a day of each class (Min 0: none)
  Rule TeachersGaps{0, 0, 6};       // Max: gaps a week of each teacher
  Rule TeachersHoursDay{0, 0, 14};  // Min and Max: hours a day of each teacher
  Rule DifferentDays{95, 1, 0};     // the lessons of one activity on different days
};

struct Week {
  int Days = 6;
  std::vector<Period> Periods = HourlyPeriods("08:00", 6);
  int Limit = 300;  // seconds FET may search
  timetable::Rules Rules;

  static constexpr int kMaxDays = 7;
  static constexpr int kMaxPeriods = 14;
  static constexpr int kMaxLimit = 3600;

  int PeriodCount() const { return static_cast<int>(Periods.size()); }
  std::vector<std::string> DayNames() const;
  std::vector<std::string> PeriodNames() const;

  // What is wrong with the values, in words for the page naming the field; nullopt when they make
  // a week.
  std::optional<std::string> Problem() const;

  // `count` periods an hour long, the first starting at `start` ("HH:MM").
  static std::vector<Period> HourlyPeriods(const std::string& start, int count);
};

// Minutes after midnight of an "HH:MM" text, or nullopt.
std::optional<int> MinutesOf(const std::string& text);

// The week as stored (the migration puts a default week there).
Week LoadWeek(const orm::DB& db);
// Replaces the days, periods, time limit and rules in one transaction. A week with a Problem is
// a lib::Error and stores nothing.
void SaveWeek(const orm::DB& db, const Week& week);

// Installations that kept the week in a file under their var folder: the file's week is read into
// the database once and the file removed. Without a file, or once done, nothing happens.
void ImportWeekFile(const orm::DB& db, const std::filesystem::path& file);

}  // namespace timetable
