#pragma once
// The periods a teacher cannot teach, kept in the database by day and period (both counted from
// 0 within the week).
#include <compare>
#include <cstdint>
#include <map>
#include <set>

#include "core/timetable/week.h"

namespace timetable {

struct Slot {
  int Day = 0;
  int Period = 0;
  auto operator<=>(const Slot&) const = default;
};
using Slots = std::set<Slot>;

Slots LoadUnavailable(const orm::DB& db, std::uint64_t teacherID);
// Every teacher's, by teacher ID (teachers without any are absent).
std::map<std::uint64_t, Slots> LoadAllUnavailable(const orm::DB& db);

// Replaces the teacher's unavailable periods in one transaction. A period outside the week is a
// lib::Error naming it, and nothing is stored.
void SaveUnavailable(const orm::DB& db, std::uint64_t teacherID, const Slots& slots,
                     const Week& week);

}  // namespace timetable
