#pragma once
// FET's XML file of a school, read into plain values: the week's days and hours, teachers,
// subjects, the students' years with their groups and subgroups, the activities and the time
// constraints. Rooms and space constraints are only counted: solvia keeps no rooms.
//
// Read accepts the files of FET 5 and FET 6 in its official mode (the versions FET's own examples
// are written in) and refuses, with the reason, anything else: a file that is not XML, XML that
// is not FET's, another major version or mode, a file over kMaxFileBytes, and references FET
// itself would refuse (an activity of a teacher the file does not list, a day it does not have).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"

namespace fet {

// The largest file read. FET's biggest examples are well under a megabyte.
inline constexpr std::size_t kMaxFileBytes = std::size_t{8} << 20;

struct Group {
  std::string Name;
  std::vector<std::string> Subgroups;
};

struct Year {
  std::string Name;
  std::vector<Group> Groups;
};

// One lesson of FET: `Duration` periods long. The lessons of one split activity share
// `GroupId` (the Id of the first of them) and `TotalDuration`, their durations' sum; a lesson
// that is not split has GroupId 0 or its own Id.
struct Activity {
  int Id = 0;
  int GroupId = 0;
  std::vector<std::string> Teachers;
  std::string Subject;
  std::vector<std::string> Students;
  int Duration = 1;
  int TotalDuration = 1;
  bool Active = true;
};

// A period of the week: indices into File::Days and File::Hours.
struct Slot {
  int Day = 0;
  int Hour = 0;
  friend bool operator==(const Slot&, const Slot&) = default;
};

// A time constraint by its element name ("ConstraintTeacherNotAvailableTimes") with the fields
// the constraints solvia can take carry; the others are kept by name only.
struct TimeConstraint {
  std::string Kind;
  double Weight = 100;
  bool Active = true;
  std::string Teacher;          // Teacher_Name, or Teacher
  std::string Students;         // Students
  std::vector<Slot> Slots;      // Not_Available_Time, Break_Time
  std::vector<int> Activities;  // Activity_Id
  // The number the constraint sets (Max_Days_Per_Week, Max_Gaps, Maximum_Hours_Daily,
  // Minimum_Hours_Daily, MinDays); -1 when it has none.
  int Value = -1;
  bool AllowEmptyDays = false;  // Allow_Empty_Days
};

struct File {
  std::string Version;
  std::string Institution;
  std::vector<std::string> Days;
  std::vector<std::string> Hours;
  std::vector<std::string> Teachers;
  std::vector<std::string> Subjects;
  std::vector<Year> Years;
  std::vector<Activity> Activities;
  std::vector<TimeConstraint> TimeConstraints;
  std::size_t SpaceConstraints = 0;
};

// The file, or the reason it is refused in words for the page.
lib::Result<File, std::string> Read(std::string_view text);

}  // namespace fet
