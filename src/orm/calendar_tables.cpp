#include "orm/calendar_tables.h"

#include <iterator>
#include <string>

namespace orm {
namespace {

// Days are "YYYY-MM-DD" texts: they compare as they sort, and no time zone touches them.
// A cover keeps its own copy of the lesson and both teachers, so that it stays readable when the
// timetable it was made on is pruned or a teacher is deleted; a teacher covers one lesson a period,
// which the database holds even when two people assign at once.
constexpr const char* kTables[][2] = {
    {"school_year",
     "CREATE TABLE IF NOT EXISTS `school_year` (`id` tinyint unsigned NOT NULL,"
     "`first_day` char(10) NOT NULL,`last_day` char(10) NOT NULL,"
     "`time_zone` varchar(64) NOT NULL,PRIMARY KEY (`id`))"},
    {"school_holidays",
     "CREATE TABLE IF NOT EXISTS `school_holidays` (`id` int unsigned NOT NULL AUTO_INCREMENT,"
     "`first_day` char(10) NOT NULL,`last_day` char(10) NOT NULL,`name` varchar(255) NOT NULL,"
     "PRIMARY KEY (`id`))"},
    {"calendar_feeds",
     "CREATE TABLE IF NOT EXISTS `calendar_feeds` (`kind` varchar(16) NOT NULL,"
     "`owner_id` int unsigned NOT NULL,`digest` char(64) NOT NULL,`created` timestamp NOT NULL "
     "DEFAULT CURRENT_TIMESTAMP,PRIMARY KEY (`kind`,`owner_id`),UNIQUE KEY (`digest`))"},
    {"cover_absences",
     "CREATE TABLE IF NOT EXISTS `cover_absences` (`day` char(10) NOT NULL,"
     "`teacher_id` int unsigned NOT NULL,`period` int NOT NULL,`teacher` varchar(255) NOT NULL,"
     "PRIMARY KEY (`day`,`teacher_id`,`period`))"},
    {"covers",
     "CREATE TABLE IF NOT EXISTS `covers` (`id` int unsigned NOT NULL AUTO_INCREMENT,"
     "`timetable_id` int unsigned NOT NULL,`day` char(10) NOT NULL,`period` int NOT NULL,"
     "`starts` char(5) NOT NULL,`ends` char(5) NOT NULL,`activity_id` int unsigned NOT NULL,"
     "`class_id` int unsigned NOT NULL,`class` varchar(255) NOT NULL,"
     "`subject_id` int unsigned NOT NULL,`subject` varchar(255) NOT NULL,"
     "`absent_id` int unsigned NOT NULL,`absent` varchar(255) NOT NULL,"
     "`covering_id` int unsigned NOT NULL,`covering` varchar(255) NOT NULL,"
     "`created` timestamp NOT NULL DEFAULT CURRENT_TIMESTAMP,PRIMARY KEY (`id`),"
     "UNIQUE KEY `lesson` (`day`,`period`,`activity_id`),"
     "UNIQUE KEY `by_teacher` (`covering_id`,`day`,`period`))"},
};

}  // namespace

void MigrateCalendarTables(lib::sql::Connection& c) {
  for (const auto& table : kTables) c.Execute(table[1]);
}

void DropCalendarTables(lib::sql::Connection& c) {
  for (auto table = std::rbegin(kTables); table != std::rend(kTables); ++table) {
    try {
      c.Execute(std::string("DROP TABLE IF EXISTS `") + (*table)[0] + "`");
    } catch (const lib::Error&) {
      // A failed drop does not stop the others.
    }
  }
}

}  // namespace orm
