#pragma once
// What a timetable is built from: the teachers, classes and subjects by ID with the names they
// carry in the timetable, and the activities that can be scheduled. Activities that cannot (their
// teacher, class or subject is gone, no teacher is assigned, no hours) are listed as left out.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/describe.hpp>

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

  int TotalHours() const;
};

// The school as the database holds it now (live rows only).
School LoadSchool(const orm::DB& db);

// Gives every name of the map a form of its own: a name used by more than one ID gets " (ID n)".
void MakeNamesUnique(std::map<std::uint64_t, std::string>& names);

}  // namespace timetable
