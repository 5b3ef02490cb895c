#include "orm/week_tables.h"

#include <fmt/format.h>

#include <iterator>
#include <string>

namespace orm {
namespace {

// In creation order; dropped in reverse.
constexpr const char* kTables[][2] = {
    {"week_settings",
     "CREATE TABLE IF NOT EXISTS `week_settings` (`id` tinyint unsigned NOT NULL,"
     "`days` int NOT NULL,`time_limit` int NOT NULL,`imported` boolean NOT NULL DEFAULT 0,"
     "PRIMARY KEY (`id`))"},
    {"week_periods",
     "CREATE TABLE IF NOT EXISTS `week_periods` (`period` int NOT NULL,"
     "`starts` char(5) NOT NULL,`ends` char(5) NOT NULL,PRIMARY KEY (`period`))"},
    {"timetable_rules",
     "CREATE TABLE IF NOT EXISTS `timetable_rules` (`name` varchar(64) NOT NULL,"
     "`weight` int NOT NULL,`min_value` int NOT NULL,`max_value` int NOT NULL,"
     "PRIMARY KEY (`name`))"},
    {"teacher_unavailable",
     "CREATE TABLE IF NOT EXISTS `teacher_unavailable` (`teacher_id` int unsigned NOT NULL,"
     "`day` int NOT NULL,`period` int NOT NULL,PRIMARY KEY (`teacher_id`,`day`,`period`))"},
    {"timetables",
     "CREATE TABLE IF NOT EXISTS `timetables` (`id` int unsigned NOT NULL AUTO_INCREMENT,"
     "`started` timestamp NULL,`finished` timestamp NULL,`state` varchar(16) NOT NULL,"
     "`message` text NOT NULL,`seconds` double NOT NULL DEFAULT 0,`owner` varchar(128) NOT NULL,"
     "`week` text NOT NULL,`left_out` mediumtext NOT NULL,`fet_input` longtext NOT NULL,"
     "`fet_lines` mediumtext NOT NULL,PRIMARY KEY (`id`))"},
    {"timetable_files",
     "CREATE TABLE IF NOT EXISTS `timetable_files` (`timetable_id` int unsigned NOT NULL,"
     "`name` varchar(255) NOT NULL,`content` longblob NOT NULL,"
     "PRIMARY KEY (`timetable_id`,`name`))"},
    {"timetable_lessons",
     "CREATE TABLE IF NOT EXISTS `timetable_lessons` (`timetable_id` int unsigned NOT NULL,"
     "`lesson` int NOT NULL,`activity_id` int unsigned NOT NULL,`teacher_id` int unsigned NOT "
     "NULL,`class_id` int unsigned NOT NULL,`subject_id` int unsigned NOT NULL,"
     "`teacher` varchar(255) NOT NULL,`class` varchar(255) NOT NULL,"
     "`subject` varchar(255) NOT NULL,`day` int NOT NULL,`period` int NOT NULL,"
     "`length` int NOT NULL,PRIMARY KEY (`timetable_id`,`lesson`,`activity_id`))"},
    {"generation_lock",
     "CREATE TABLE IF NOT EXISTS `generation_lock` (`id` tinyint unsigned NOT NULL,"
     "`owner` varchar(128) NOT NULL,`heartbeat` timestamp(3) NULL,PRIMARY KEY (`id`))"},
};

// The rows a fresh week starts with: six days of six periods an hour long from 08:00, five
// minutes of FET's time, and the rules as generation used them before they could be edited.
constexpr const char* kSeeds[] = {
    "INSERT IGNORE INTO `week_settings` (`id`,`days`,`time_limit`) VALUES (1,6,300)",
    "INSERT IGNORE INTO `generation_lock` (`id`,`owner`) VALUES (1,'')",
    "INSERT IGNORE INTO `timetable_rules` (`name`,`weight`,`min_value`,`max_value`) VALUES "
    "('students_gaps',100,0,0),('students_hours_day',0,0,14),('teachers_gaps',0,0,6),"
    "('teachers_hours_day',0,0,14),('different_days',95,1,0)",
};

// Columns added since the tables were first made. A timetable changed by hand is a new row made
// from the one it names as parent (a generated one has none); a row has at most one such child,
// which is what lets only one of two changes made on the same version in at the same time. The
// lock flag keeps a lesson where it is when the timetable is generated again.
constexpr const char* kAdded[] = {
    "ALTER TABLE `timetables` ADD COLUMN IF NOT EXISTS `parent_id` int unsigned NULL,"
    "ADD COLUMN IF NOT EXISTS `change_note` text NOT NULL DEFAULT '',"
    "ADD UNIQUE KEY IF NOT EXISTS `one_child` (`parent_id`)",
    "ALTER TABLE `timetable_lessons` ADD COLUMN IF NOT EXISTS `locked` boolean NOT NULL "
    "DEFAULT 0",
};

std::string Hour(int hour) {
  return fmt::format("{:02}:00", hour);
}

}  // namespace

void MigrateWeekTables(lib::sql::Connection& c) {
  for (const auto& table : kTables) c.Execute(table[1]);
  for (const char* column : kAdded) c.Execute(column);
  bool fresh = true;
  c.Query("SELECT 1 FROM `week_settings` WHERE `id` = 1", {},
          [&](const lib::sql::Row&) { fresh = false; });
  for (const char* seed : kSeeds) c.Execute(seed);
  if (!fresh) return;
  for (int p = 0; p < 6; ++p) {
    lib::sql::Param values[] = {std::int64_t{p}, Hour(8 + p), Hour(9 + p)};
    c.Execute("INSERT IGNORE INTO `week_periods` (`period`,`starts`,`ends`) VALUES (?,?,?)",
              values);
  }
}

void DropWeekTables(lib::sql::Connection& c) {
  for (auto table = std::rbegin(kTables); table != std::rend(kTables); ++table) {
    try {
      c.Execute(std::string("DROP TABLE IF EXISTS `") + (*table)[0] + "`");
    } catch (const lib::Error&) {
      // A failed drop does not stop the others.
    }
  }
}

}  // namespace orm
