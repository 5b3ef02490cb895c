#pragma once
// The school week a timetable is built for: how many days (from Monday), how many periods a day,
// and when the first period starts. Periods last an hour, so the period names are the hours they
// start at ("08:00", "09:00", ...). Kept in a small JSON file under the installation's var folder.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace timetable {

struct Week {
  int Days = 6;
  int Periods = 6;
  std::string Start = "08:00";

  static constexpr int kMaxDays = 7;
  static constexpr int kMaxPeriods = 14;

  std::vector<std::string> DayNames() const;
  std::vector<std::string> PeriodNames() const;

  // What is wrong with the values, in words for the page; nullopt when they make a week.
  std::optional<std::string> Problem() const;
};

// The week stored in the file, or the default week when there is no file. A file that does not
// read as a week is a lib::Error.
Week LoadWeek(const std::filesystem::path& file);
// Replaces the file whole (written beside it, then renamed), creating its folder.
void SaveWeek(const std::filesystem::path& file, const Week& week);

}  // namespace timetable
