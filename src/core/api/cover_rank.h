#pragma once
// Who could cover a lesson of an absent teacher, worked out from the timetable and the day's
// facts alone (no database): a teacher qualifies when they are free in that period (no lesson of
// theirs then), can teach then (not one of their unavailable periods), are not absent then and
// are not already covering another lesson then. Those who qualify are ranked: teaching that class
// first, then teaching that subject, then fewest covers so far this month, then by name.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/timetable/availability.h"
#include "core/timetable/timetable.h"

namespace api {

// One period of a lesson an absent teacher misses.
struct CoverNeed {
  int Period = 0;
  std::uint64_t ActivityID = 0, ClassID = 0, SubjectID = 0, AbsentID = 0;
  std::string Class, Subject, Absent;
};

struct CoverCandidate {
  std::uint64_t ID = 0;
  std::string Name;
  bool TeachesClass = false, TeachesSubject = false;
  std::int64_t MonthCovers = 0;
};

struct CoverDay {
  const timetable::Timetable* Timetable = nullptr;
  int Weekday = 0;                                // 0 is Monday
  std::map<std::uint64_t, std::set<int>> Absent;  // teacher: the periods they are absent
  std::map<std::pair<int, std::uint64_t>, std::uint64_t> Covers;  // (period, activity): teacher
  std::map<std::uint64_t, std::int64_t> MonthCovers;              // teacher: covers this month
  std::map<std::uint64_t, timetable::Slots> Unavailable;
  std::vector<std::pair<std::uint64_t, std::string>> Teachers;  // every teacher, with the name
};

// The periods to cover on the day, by period and then class.
std::vector<CoverNeed> coverNeeds(const CoverDay& day);
// The teachers who could take the need, best first.
std::vector<CoverCandidate> coverCandidates(const CoverDay& day, const CoverNeed& need);
// Whether the teacher has a lesson of their own in the period on the day's weekday.
bool teachesThen(const CoverDay& day, std::uint64_t teacher, int period);

}  // namespace api
