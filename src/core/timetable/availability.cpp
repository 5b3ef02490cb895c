/*
 * Reads and replaces the rows of `teacher_unavailable`, one row for each period a teacher cannot
 * teach. Both loaders turn rows into slots through SlotOf, for one teacher or grouped by teacher.
 * Saving holds every slot against the week first, then replaces the stored rows in a transaction.
 */
#include "core/timetable/availability.h"

#include <fmt/format.h>

#include "lib/error.h"
#include "orm/db.h"

namespace timetable {
namespace {

using lib::sql::Connection;
using lib::sql::Param;
using lib::sql::Row;

// Reads two neighbouring columns, so a SELECT must list `day` right before `period`: from column 0
// for one teacher, from 1 when `teacher_id` comes first.
Slot SlotOf(const Row& row, std::size_t first) {
  return {static_cast<int>(row.Signed(first)), static_cast<int>(row.Signed(first + 1))};
}

}  // namespace

Slots LoadUnavailable(const orm::DB& db, std::uint64_t teacherID) {
  Slots slots;
  db.WithConnection([&](Connection& c) {
    Param values[] = {teacherID};
    c.Query("SELECT `day`, `period` FROM `teacher_unavailable` WHERE `teacher_id` = ?", values,
            [&](const Row& row) { slots.insert(SlotOf(row, 0)); });
  });
  return slots;
}

std::map<std::uint64_t, Slots> LoadAllUnavailable(const orm::DB& db) {
  std::map<std::uint64_t, Slots> all;
  db.WithConnection([&](Connection& c) {
    c.Query("SELECT `teacher_id`, `day`, `period` FROM `teacher_unavailable`", {},
            [&](const Row& row) { all[row.Unsigned(0)].insert(SlotOf(row, 1)); });
  });
  return all;
}

void SaveUnavailable(const orm::DB& db, std::uint64_t teacherID, const Slots& slots,
                     const Week& week) {
  for (const Slot& s : slots)
    if (s.Day < 0 || s.Day >= week.Days || s.Period < 0 || s.Period >= week.PeriodCount())
      throw lib::Error(fmt::format(
          "Availability: day {} period {} is outside the week of {} days of {} periods.", s.Day + 1,
          s.Period + 1, week.Days, week.PeriodCount()));
  // Delete and inserts belong together: a failed insert must not leave the teacher with the old
  // periods gone. An empty set just clears them.
  db.Transaction([&](const orm::DB& tx) {
    tx.WithConnection([&](Connection& c) {
      Param teacher[] = {teacherID};
      c.Execute("DELETE FROM `teacher_unavailable` WHERE `teacher_id` = ?", teacher);
      for (const Slot& s : slots) {
        Param values[] = {teacherID, std::int64_t{s.Day}, std::int64_t{s.Period}};
        c.Execute("INSERT INTO `teacher_unavailable` (`teacher_id`,`day`,`period`) VALUES (?,?,?)",
                  values);
      }
    });
  });
}

}  // namespace timetable
