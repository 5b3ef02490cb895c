#include "core/timetable/week.h"

#include <fmt/format.h>
#include <boost/json.hpp>

#include <fstream>
#include <sstream>

#include "core/timetable/files.h"
#include "lib/error.h"

namespace timetable {
namespace {

constexpr const char* kDayNames[Week::kMaxDays] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                   "Friday", "Saturday", "Sunday"};

// Minutes after midnight of an "HH:MM" text, or nullopt.
std::optional<int> MinutesOf(const std::string& text) {
  if (text.size() != 5 || text[2] != ':') return std::nullopt;
  for (int i : {0, 1, 3, 4})
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  int hours = (text[0] - '0') * 10 + (text[1] - '0');
  int minutes = (text[3] - '0') * 10 + (text[4] - '0');
  if (hours > 23 || minutes > 59) return std::nullopt;
  return hours * 60 + minutes;
}

}  // namespace

std::vector<std::string> Week::DayNames() const {
  return std::vector<std::string>(kDayNames, kDayNames + std::clamp(Days, 0, kMaxDays));
}

std::vector<std::string> Week::PeriodNames() const {
  std::vector<std::string> names;
  int start = MinutesOf(Start).value_or(8 * 60);
  for (int p = 0; p < Periods; ++p) {
    int at = start + 60 * p;
    names.push_back(fmt::format("{:02}:{:02}", at / 60 % 24, at % 60));
  }
  return names;
}

std::optional<std::string> Week::Problem() const {
  if (Days < 1 || Days > kMaxDays) return fmt::format("Days must be between 1 and {}.", kMaxDays);
  if (Periods < 1 || Periods > kMaxPeriods)
    return fmt::format("Periods must be between 1 and {}.", kMaxPeriods);
  auto start = MinutesOf(Start);
  if (!start) return "The start time must be written as HH:MM, for instance 08:00.";
  if (*start + 60 * Periods > 24 * 60) return "The periods must end before midnight.";
  return std::nullopt;
}

Week LoadWeek(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Week{};
  std::stringstream text;
  text << in.rdbuf();
  try {
    auto object = boost::json::parse(text.str()).as_object();
    Week week;
    week.Days = static_cast<int>(object.at("days").to_number<std::int64_t>());
    week.Periods = static_cast<int>(object.at("periods").to_number<std::int64_t>());
    week.Start = std::string(object.at("start").as_string());
    if (auto problem = week.Problem()) throw lib::Error(*problem);
    return week;
  } catch (const std::exception& e) {
    throw lib::Error(
        fmt::format("The week settings in {} cannot be read: {}", file.string(), e.what()));
  }
}

void SaveWeek(const std::filesystem::path& file, const Week& week) {
  boost::json::object object{{"days", week.Days}, {"periods", week.Periods}, {"start", week.Start}};
  WriteFileWhole(file, boost::json::serialize(object) + "\n");
}

}  // namespace timetable
