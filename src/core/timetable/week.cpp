/*
 * Reads, checks and writes the stored week: days and time limit in row 1 of `week_settings`,
 * periods and rules in a table each. SaveWeek writes only a week that passes Problem, which runs
 * the period and rule checks here in turn. One table of rule names serves checking, loading and
 * saving, tying each stored name to its member of Rules. ImportWeekFile starts from LoadWeek and
 * ends in SaveWeek, so a week from a file passes the same checks.
 */
#include "core/timetable/week.h"

#include <fmt/format.h>
#include <boost/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "lib/error.h"
#include "orm/db.h"

namespace timetable {
namespace {

using lib::sql::Connection;
using lib::sql::Param;
using lib::sql::Row;

constexpr const char* kDayNames[Week::kMaxDays] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                   "Friday", "Saturday", "Sunday"};

// Pads both parts to two digits, the form MinutesOf reads back: 485 gives "08:05".
std::string Clock(int minutes) {
  return fmt::format("{:02}:{:02}", minutes / 60 % 24, minutes % 60);
}

// The rules by their stored names.
struct NamedRule {
  const char* name;
  const char* label;  // for messages
  // A pointer to member, so one loop reaches the same rule in whichever Week it is given, to read
  // or to write.
  Rule Rules::*rule;
};
// LoadWeek matches rows by these names; after a rename, rows stored under the old name are passed
// over and the rule loads with its default.
constexpr NamedRule kRules[] = {
    {"students_gaps", "Students' gaps a week", &Rules::StudentsGaps},
    {"students_hours_day", "Students' hours a day", &Rules::StudentsHoursDay},
    {"teachers_gaps", "Teachers' gaps a week", &Rules::TeachersGaps},
    {"teachers_hours_day", "Teachers' hours a day", &Rules::TeachersHoursDay},
    {"different_days", "Lessons of an activity on different days", &Rules::DifferentDays},
};

std::optional<std::string> PeriodProblem(const Week& week) {
  int previous_end = -1;
  for (int p = 0; p < week.PeriodCount(); ++p) {
    auto starts = MinutesOf(week.Periods[p].Starts);
    auto ends = MinutesOf(week.Periods[p].Ends);
    if (!starts || !ends)
      return fmt::format("Period {}: the times must be written as HH:MM, for instance 08:00.",
                         p + 1);
    if (*ends <= *starts) return fmt::format("Period {}: it must end after it starts.", p + 1);
    // Periods may touch but not overlap: after 08:00-08:55 previous_end is 535, so a start of
    // 08:55 passes and 08:54 is refused. Counted from 1, the period before is p.
    if (*starts < previous_end)
      return fmt::format("Period {}: it must not start before period {} ends.", p + 1, p);
    previous_end = *ends;
  }
  return std::nullopt;
}

std::optional<std::string> RuleProblem(const Week& week) {
  for (const NamedRule& r : kRules) {
    const Rule& rule = week.Rules.*r.rule;
    if (rule.Weight < 0 || rule.Weight > 100)
      return fmt::format("{}: the weight must be between 0 and 100.", r.label);
    // The bound is the number of periods in the whole week, 36 for 6 days of 6, and holds for
    // rules of weight 0 too.
    if (rule.Min < 0 || rule.Max < 0 || rule.Min > week.PeriodCount() * week.Days ||
        rule.Max > week.PeriodCount() * week.Days)
      return fmt::format("{}: the number must be between 0 and {}.", r.label,
                         week.PeriodCount() * week.Days);
  }
  // FET searches only with gaps rules and fewest-hours rules that must hold.
  const Rules& r = week.Rules;
  // True for weights 1 to 99.
  auto partial = [](const Rule& rule) { return rule.On() && !rule.Must(); };
  if (partial(r.StudentsGaps))
    return "Students' gaps a week: FET takes this rule only as one that must hold: weight 0 or "
           "100.";
  if (partial(r.TeachersGaps))
    return "Teachers' gaps a week: FET takes this rule only as one that must hold: weight 0 or "
           "100.";
  // A rule with only a most number may have any weight; a Min above 0 is what ties it to 0 or 100.
  if (partial(r.StudentsHoursDay) && r.StudentsHoursDay.Min > 0)
    return "Students' hours a day: FET takes a fewest number only in a rule that must hold: weight "
           "100, or fewest 0.";
  if (partial(r.TeachersHoursDay) && r.TeachersHoursDay.Min > 0)
    return "Teachers' hours a day: FET takes a fewest number only in a rule that must hold: weight "
           "100, or fewest 0.";
  const Rule& s = r.StudentsHoursDay;
  const Rule& t = r.TeachersHoursDay;
  // Compared only while the rule is on, so a rule left out may keep a fewest above its most.
  if (s.On() && s.Min > s.Max)
    return "Students' hours a day: the fewest must not be more than the most.";
  if (t.On() && t.Min > t.Max)
    return "Teachers' hours a day: the fewest must not be more than the most.";
  if (week.Rules.DifferentDays.On() && week.Rules.DifferentDays.Min < 1)
    return "Lessons of an activity on different days: at least 1 day between them.";
  return std::nullopt;
}

}  // namespace

std::optional<int> MinutesOf(const std::string& text) {
  // The size check comes first so that the fixed indexes below stay inside the text; "8:00" is
  // refused for its four characters.
  if (text.size() != 5 || text[2] != ':') return std::nullopt;
  for (int i : {0, 1, 3, 4})
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  int hours = (text[0] - '0') * 10 + (text[1] - '0');
  int minutes = (text[3] - '0') * 10 + (text[4] - '0');
  if (hours > 23 || minutes > 59) return std::nullopt;
  return hours * 60 + minutes;
}

// An unreadable start counts as 08:00. Periods that would run past midnight are dropped, so fewer
// than `count` may come back: from "20:30" with 6, only three fit, the last ending at 23:30.
std::vector<Period> Week::HourlyPeriods(const std::string& start, int count) {
  std::vector<Period> periods;
  int at = MinutesOf(start).value_or(8 * 60);
  for (int p = 0; p < count && at + 60 * (p + 1) <= 24 * 60; ++p)
    periods.push_back({Clock(at + 60 * p), Clock(at + 60 * (p + 1))});
  return periods;
}

std::vector<std::string> Week::DayNames() const {
  // The clamp keeps the copy inside the array for a week that Problem has not checked.
  return std::vector<std::string>(kDayNames, kDayNames + std::clamp(Days, 0, kMaxDays));
}

std::vector<std::string> Week::PeriodNames() const {
  std::vector<std::string> names;
  for (const Period& p : Periods) names.push_back(p.Starts + "-" + p.Ends);
  return names;
}

// Gives the first problem found. Days and periods are checked before the rules because the rules'
// bound is their product.
std::optional<std::string> Week::Problem() const {
  if (Days < 1 || Days > kMaxDays) return fmt::format("Days must be between 1 and {}.", kMaxDays);
  if (PeriodCount() < 1 || PeriodCount() > kMaxPeriods)
    return fmt::format("Periods must be between 1 and {}.", kMaxPeriods);
  if (Limit < 1 || Limit > kMaxLimit)
    return fmt::format("Time limit must be between 1 and {} seconds.", kMaxLimit);
  if (auto problem = PeriodProblem(*this)) return problem;
  return RuleProblem(*this);
}

Week LoadWeek(const orm::DB& db) {
  Week week;
  db.WithConnection([&](Connection& c) {
    c.Query("SELECT `days`, `time_limit` FROM `week_settings` WHERE `id` = 1", {},
            [&](const Row& row) {
              week.Days = static_cast<int>(row.Signed(0));
              week.Limit = static_cast<int>(row.Signed(1));
            });
    // Drops the default periods, which would otherwise stand before the stored ones. With no rows
    // the week has no periods, and Problem refuses it.
    week.Periods.clear();
    c.Query("SELECT `starts`, `ends` FROM `week_periods` ORDER BY `period`", {},
            [&](const Row& row) {
              week.Periods.push_back({std::string(row.Text(0)), std::string(row.Text(1))});
            });
    c.Query("SELECT `name`, `weight`, `min_value`, `max_value` FROM `timetable_rules`", {},
            [&](const Row& row) {
              for (const NamedRule& r : kRules) {
                if (row.Text(0) != r.name) continue;
                Rule& rule = week.Rules.*r.rule;
                // The columns are selected in the order of Rule's members: weight, min, max.
                rule = {static_cast<int>(row.Signed(1)), static_cast<int>(row.Signed(2)),
                        static_cast<int>(row.Signed(3))};
              }
            });
  });
  return week;
}

void SaveWeek(const orm::DB& db, const Week& week) {
  if (auto problem = week.Problem()) throw lib::Error(*problem);
  db.Transaction([&](const orm::DB& tx) {
    tx.WithConnection([&](Connection& c) {
      Param settings[] = {std::int64_t{week.Days}, std::int64_t{week.Limit}};
      // Updates the row in place so that its `imported` flag survives; replacing the row would
      // lose it.
      c.Execute(
          "INSERT INTO `week_settings` (`id`,`days`,`time_limit`) VALUES (1,?,?) "
          "ON DUPLICATE KEY UPDATE `days` = VALUES(`days`), `time_limit` = VALUES(`time_limit`)",
          settings);
      // Periods are rewritten whole, so a shorter day leaves no old rows after its last period.
      c.Execute("DELETE FROM `week_periods`");
      for (int p = 0; p < week.PeriodCount(); ++p) {
        Param values[] = {std::int64_t{p}, week.Periods[p].Starts, week.Periods[p].Ends};
        c.Execute("INSERT INTO `week_periods` (`period`,`starts`,`ends`) VALUES (?,?,?)", values);
      }
      for (const NamedRule& r : kRules) {
        const Rule& rule = week.Rules.*r.rule;
        Param values[] = {std::string(r.name), std::int64_t{rule.Weight}, std::int64_t{rule.Min},
                          std::int64_t{rule.Max}};
        c.Execute(
            "REPLACE INTO `timetable_rules` (`name`,`weight`,`min_value`,`max_value`) "
            "VALUES (?,?,?,?)",
            values);
      }
      // Availability beyond the new week no longer means anything.
      Param bounds[] = {std::int64_t{week.Days}, std::int64_t{week.PeriodCount()}};
      // Both columns count from 0, and one out of range is enough: with 5 days of 6 periods, day 5
      // goes whatever its period, and period 6 on every day.
      c.Execute("DELETE FROM `teacher_unavailable` WHERE `day` >= ? OR `period` >= ?", bounds);
    });
  });
}

void ImportWeekFile(const orm::DB& db, const std::filesystem::path& file) {
  // Stays true when row 1 is missing, and then the file is left alone.
  bool imported = true;
  db.WithConnection([&](Connection& c) {
    c.Query("SELECT `imported` FROM `week_settings` WHERE `id` = 1", {},
            [&](const Row& row) { imported = row.Bool(0); });
  });
  if (imported) return;
  std::ifstream in(file, std::ios::binary);
  if (in) {
    std::stringstream text;
    text << in.rdbuf();
    // The file gives only days, start and number of periods; the time limit and rules keep their
    // stored values.
    Week week = LoadWeek(db);
    try {
      auto object = boost::json::parse(text.str()).as_object();
      week.Days = static_cast<int>(object.at("days").to_number<std::int64_t>());
      week.Periods = Week::HourlyPeriods(std::string(object.at("start").as_string()),
                                         static_cast<int>(object.at("periods").to_number<int>()));
    } catch (const std::exception& e) {
      throw lib::Error(
          fmt::format("The week settings in {} cannot be read: {}", file.string(), e.what()));
    }
    SaveWeek(db, week);
  }
  // Set only after the save has succeeded, and also when no file could be opened, so one that
  // turns up later is not read.
  db.Exec("UPDATE `week_settings` SET `imported` = 1 WHERE `id` = 1");
  std::error_code ec;
  // With the error code a failed removal does not throw; the flag already keeps the file from
  // being read again.
  std::filesystem::remove(file, ec);
}

}  // namespace timetable
