/*
 * Makes the changes by hand to a stored timetable. Both methods work in one transaction that
 * begins with Blocked, which takes the generation lock's row and checks that `base` is still the
 * latest done version; holding that row makes changes wait for one another. Commit then adds a new
 * version copied from an existing one and moves lessons in the copy, while SetLocked alters `base`
 * itself. A refusal comes back as text for the user, and other failures are thrown.
 */
#include "core/timetable/versions.h"

#include <fmt/format.h>

#include "core/timetable/lock.h"
#include "core/timetable/store.h"
#include "core/timetable/words.h"
#include "lib/error.h"

namespace timetable {
namespace {

using lib::sql::Connection;
using lib::sql::Param;
using lib::sql::Row;

// MySQL's code for a second row with the same unique key.
constexpr unsigned kDuplicateKey = 1062;

// Under the generation lock row (held to the end of the transaction): why no change may be made
// on `base` now, or nullopt.
std::optional<std::string> Blocked(Connection& c, std::uint64_t base) {
  bool generating = false;
  // A heartbeat older than this no longer counts as a running generation, so a dead server does
  // not block changes for good.
  Param stale[] = {std::int64_t{GenerationLock::kStale.count()}};
  c.Query(
      "SELECT `owner` <> '' AND `heartbeat` IS NOT NULL AND `heartbeat` >= NOW(3) - INTERVAL ? "
      "SECOND FROM `generation_lock` WHERE `id` = 1 FOR UPDATE",
      stale, [&](const Row& row) { generating = row.Signed(0) != 0; });
  if (generating)
    return tr("A timetable is being generated; nothing was changed. Wait for it to end.");
  // MAX over no rows gives one row holding NULL, read as 0. With base 12 and a latest of 13, the
  // change is refused.
  std::uint64_t latest = 0;
  c.Query("SELECT MAX(`id`) FROM `timetables` WHERE `state` = 'done'", {},
          [&](const Row& row) { latest = row.IsNull(0) ? 0 : row.Unsigned(0); });
  if (latest != base) return tr(Versions::kChanged);
  return std::nullopt;
}

// A lesson that is not there counts as unlocked; Commit's UPDATE finds it missing later.
bool IsLocked(Connection& c, std::uint64_t version, const LessonRef& l) {
  bool locked = false;
  Param values[] = {version, l.Activity, std::int64_t{l.Lesson}};
  c.Query(
      "SELECT `locked` FROM `timetable_lessons` WHERE `timetable_id` = ? AND `activity_id` = ? "
      "AND `lesson` = ?",
      values, [&](const Row& row) { locked = row.Signed(0) != 0; });
  return locked;
}

}  // namespace

// Gives the new version's ID or the reason for refusing. `source` is the version copied, and 0
// means `base`. Another source brings an older version back: with base 12 and source 9, the new
// row has the week and lessons of 9 but 12 as its parent.
std::variant<std::uint64_t, std::string> Versions::Commit(std::uint64_t base, std::uint64_t source,
                                                          const std::vector<Placement>& moves,
                                                          const std::string& owner,
                                                          const std::string& note) const {
  if (source == 0) source = base;
  std::variant<std::uint64_t, std::string> outcome;
  try {
    db_.Transaction([&](const orm::DB& tx) {
      tx.WithConnection([&](Connection& c) {
        // Returning ends the transaction normally, which is harmless as nothing has been written
        // yet.
        if (auto refused = Blocked(c, base)) {
          outcome = *refused;
          return;
        }
        // Checked in the source, whose locks the copy takes over, and before the first INSERT.
        for (const Placement& m : moves)
          if (IsLocked(c, source, m.Lesson)) {
            outcome = tr("A lesson you moved is locked; nothing was changed. Unlock it first.");
            return;
          }
        // In the order of the question marks: owner, parent, note, then the row copied from.
        Param row[] = {owner, base, note, source};
        auto inserted = c.Execute(
            "INSERT INTO `timetables` (`started`,`finished`,`state`,`message`,`seconds`,"
            "`owner`,`week`,`left_out`,`fet_input`,`fet_lines`,`parent_id`,`change_note`) "
            "SELECT NOW(), NOW(), 'done', '', `seconds`, ?, `week`, `left_out`, '', '', ?, ? "
            "FROM `timetables` WHERE `id` = ? AND `state` = 'done'",
            row);
        // Nothing is inserted when `source` is missing or not done.
        if (inserted.affected_rows != 1) {
          outcome = tr("There is no such version of the timetable; nothing was changed.");
          return;
        }
        std::uint64_t id = inserted.insert_id;
        Param copy[] = {id, source};
        c.Execute(
            "INSERT INTO `timetable_lessons` (`timetable_id`,`lesson`,`activity_id`,`teacher_id`,"
            "`class_id`,`subject_id`,`teacher`,`class`,`subject`,`day`,`period`,`length`,"
            "`locked`) SELECT ?, `lesson`, `activity_id`, `teacher_id`, `class_id`, `subject_id`,"
            " `teacher`, `class`, `subject`, `day`, `period`, `length`, `locked` FROM "
            "`timetable_lessons` WHERE `timetable_id` = ?",
            copy);
        // The moves go to the copy, so the source stays as it was. A miss must throw and not
        // return, because the new row and its lessons are already written and a normal return
        // would keep them.
        for (const Placement& m : moves) {
          Param values[] = {std::int64_t{m.Day}, std::int64_t{m.Period}, id, m.Lesson.Activity,
                            std::int64_t{m.Lesson.Lesson}};
          if (c.Execute("UPDATE `timetable_lessons` SET `day` = ?, `period` = ? WHERE "
                        "`timetable_id` = ? AND `activity_id` = ? AND `lesson` = ?",
                        values)
                  .affected_rows != 1)
            throw lib::Error(fmt::format("lesson {} of activity {} is not in version {}",
                                         m.Lesson.Lesson + 1, m.Lesson.Activity, source));
        }
        outcome = id;
      });
      // Each refusal stores a string, so an ID here means that a row was added; pruning belongs to
      // the same transaction.
      if (std::holds_alternative<std::uint64_t>(outcome)) Store(tx).Prune(tx);
    });
  } catch (const lib::sql::DBError& e) {
    // Another server's change on the same version came in first.
    if (e.Code() != kDuplicateKey) throw;
    return tr(kChanged);
  }
  return outcome;
}

// Changes the flags in place without a new version, so the ID stays valid as a base. A lesson not
// found is passed over; nullopt means that the change was not refused.
std::optional<std::string> Versions::SetLocked(std::uint64_t base,
                                               const std::vector<LessonRef>& lessons,
                                               bool locked) const {
  std::optional<std::string> refused;
  db_.Transaction([&](const orm::DB& tx) {
    tx.WithConnection([&](Connection& c) {
      refused = Blocked(c, base);
      if (refused) return;
      for (const LessonRef& l : lessons) {
        Param values[] = {locked, base, l.Activity, std::int64_t{l.Lesson}};
        c.Execute(
            "UPDATE `timetable_lessons` SET `locked` = ? WHERE `timetable_id` = ? AND "
            "`activity_id` = ? AND `lesson` = ?",
            values);
      }
    });
  });
  return refused;
}

}  // namespace timetable
