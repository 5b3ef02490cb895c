#pragma once
// How a FET file becomes solvia's school: the plan the import preview shows and the import stores.
//
// - Each group of students is a class; a year without groups is a class of its own; a subgroup
//   is the class of its group, and a year stands for all its classes.
// - The lessons of a split FET activity (one Activity_Group_Id) become one activity whose lessons
//   are their durations ("2+2+1").
// - An activity of several teachers or several classes becomes a group of shared lessons: one
//   activity per teacher and class, paired in turn until each has one, all taught at once.
// - FET keeps one name per teacher: it becomes the surname.
// - Teachers' unavailable periods and most days a week, and the school-wide rules solvia has,
//   are taken from the time constraints at 100 %; every other constraint is left out with why.
#include <string>
#include <vector>

#include "datasource/fet/fet.h"

namespace fet {

struct PlannedActivity {
  std::string Teacher;  // empty: the file gives it no teacher
  std::string Class;
  std::string Subject;
  int Hours = 0;
  std::string Lessons;  // "2+2+1"; empty for one-period lessons only
  int SharedGroup = 0;  // activities with the same non-zero number are taught together
};

struct Availability {
  std::string Teacher;
  std::vector<Slot> Unavailable;
  int MaxDays = 0;  // 0: no limit
};

// A school-wide rule: its key, its number and its weight in percent.
struct Rule {
  std::string Key;
  int Value = 0;
  double Weight = 100;
};

// A line of the preview: what (a kind of thing or constraint, with a count) and how it maps or
// why it is left out.
struct Note {
  std::string What;
  std::string How;
};

// The rule keys: the most gaps a week, the most and the fewest hours a day (on days with
// lessons), and the lessons of an activity at least Value days apart.
inline constexpr std::string_view kStudentsGapsWeek = "students_gaps";
inline constexpr std::string_view kStudentsHoursDay = "students_hours_day";
inline constexpr std::string_view kStudentsMinHoursDay = "students_min_hours_day";
inline constexpr std::string_view kTeachersGapsWeek = "teachers_gaps";
inline constexpr std::string_view kTeachersHoursDay = "teachers_hours_day";
inline constexpr std::string_view kTeachersMinHoursDay = "teachers_min_hours_day";
inline constexpr std::string_view kDifferentDays = "different_days";

// A period's start and end, "HH:MM".
struct Period {
  std::string Starts;
  std::string Ends;
};

struct Plan {
  std::string Institution;
  std::vector<std::string> Days;
  std::vector<std::string> Periods;  // the file's names of the hours
  // When each period starts and ends: from the names when every one is a time ("08:00",
  // "7.50", "10:55-11:50"), a period ending where the next starts (the last an hour long);
  // otherwise an hour each from 08:00.
  std::vector<Period> Times;
  std::vector<std::string> Teachers;  // the surnames
  std::vector<std::string> Classes;
  std::vector<std::string> Subjects;
  std::vector<PlannedActivity> Activities;
  std::vector<Availability> Availabilities;
  std::vector<Rule> Rules;
  std::vector<Note> Mapped;
  std::vector<Note> LeftOut;
};

Plan MakePlan(const File& file);

}  // namespace fet
