#pragma once
// What a timetable is built from: the teachers, classes and subjects by ID with the names they
// carry in the timetable, the activities that can be scheduled with their lessons, and what each
// teacher allows (unavailable periods, most days a week). Activities that cannot be scheduled
// (their teacher, class or subject is gone, no teacher is assigned, no hours, lessons that do not
// fit the week) are listed as left out.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/describe.hpp>

#include "core/timetable/availability.h"

namespace orm {
class DB;
}

namespace timetable {

struct Lessons {
  std::uint64_t ActivityID = 0;
  std::uint64_t TeacherID = 0;
  std::uint64_t ClassID = 0;
  std::uint64_t SubjectID = 0;
  int Hours = 0;
  // The length of each lesson in periods, adding up to Hours; empty is Hours lessons of one.
  std::vector<int> Blocks;
  // Activities with the same nonzero group are taught together, lesson by lesson.
  std::uint64_t Group = 0;

  // Blocks, or Hours ones when there are none.
  std::vector<int> Split() const;
};

struct LeftOut {
  std::uint64_t ActivityID = 0;
  std::string Name;
  std::string Reason;
};
BOOST_DESCRIBE_STRUCT(LeftOut, (), (ActivityID, Name, Reason))

struct School {
  std::string Name;
  // The name of each by ID; unique within its kind (two teachers called alike are told apart by
  // their ID), as FET requires.
  std::map<std::uint64_t, std::string> Teachers, Classes, Subjects;
  std::vector<Lessons> Activities;
  std::vector<LeftOut> Left;
  std::map<std::uint64_t, Slots> Unavailable;  // by teacher
  std::map<std::uint64_t, int> MaxDays;        // by teacher; absent or 0 is no limit
  // Lessons that must stay where they are, by activity and lesson (0-based): the locked ones of
  // the timetable a generation starts from.
  std::map<std::pair<std::uint64_t, int>, Slot> Fixed;

  int TotalHours() const;
};

// The school as the database holds it now (live rows only). Lessons longer than the week's day
// stay in: the check before generating names them.
School LoadSchool(const orm::DB& db);

// Gives every name of the map a form of its own that no other entry has: a name used by more than
// one ID gets " (ID n)", and further marks should that still meet another name.
void MakeNamesUnique(std::map<std::uint64_t, std::string>& names);

// The lessons written as "2+2+1" read for an activity of `hours` weekly hours in a week of
// `periods` periods a day: the lengths, or what is wrong in words. Empty text is no split.
std::variant<std::vector<int>, std::string> ParseLessons(std::string_view text, int hours,
                                                         int periods);

}  // namespace timetable
