#pragma once
// What changed in the activities since a timetable was made, and the lessons a new generation
// keeps where they are: the locked ones, or every lesson that did not change (so that FET places
// only what changed).
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/timetable/school.h"
#include "core/timetable/timetable.h"

namespace timetable {

struct Changes {
  std::vector<std::string> Added;    // activities the timetable does not hold
  std::vector<std::string> Removed;  // placed activities that are gone or left out now
  std::vector<std::string> Moved;    // placed activities with another teacher or class, or other
                                     // lessons, now
  // The activities of all three, with every activity taught together with one of them.
  std::set<std::uint64_t> Activities;

  bool Any() const { return !Activities.empty(); }
};

Changes ChangesSince(const Timetable& t, const School& school);

// The lessons of `t` to keep where they are, for School::Fixed: the locked ones (`all` false) or
// every lesson of an activity that did not change (`all` true). Only lessons the school still asks
// for, of the same length, within `week`.
std::map<std::pair<std::uint64_t, int>, Slot> Kept(const Timetable& t, const School& school,
                                                   const Week& week, bool all);

}  // namespace timetable
