#pragma once
// Hand changes to the timetable, kept as versions. A change is made on the version someone had
// in front of them: it is kept only while that version is still the latest, as a new done row of
// `timetables` whose parent it is, holding a copy of a version's lessons (the parent's, or an
// older one's when going back) with the moved lessons in their new places. The check and the
// insert run in one transaction holding the generation lock row, so two changes on one server
// take turns and none is made while a timetable is being generated; a version has at most one
// child (a unique key), so of two changes on one version at once on two servers, one stays.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/timetable/words.h"
#include "orm/db.h"

namespace timetable {

// A lesson of a version: its activity, and which of the activity's lessons (0-based).
struct LessonRef {
  std::uint64_t Activity = 0;
  int Lesson = 0;
  auto operator<=>(const LessonRef&) const = default;
};

// Where a lesson starts in the new version.
struct Placement {
  LessonRef Lesson;
  int Day = 0, Period = 0;
};

class Versions {
 public:
  explicit Versions(orm::DB db) : db_(std::move(db)) {}

  // The child of version `base` by `owner` saying `note`: the lessons of version `source` (base
  // when 0) with `moves` applied. Returns its ID, or the refusal in words (nothing is stored):
  // the latest version is not `base`, a timetable is being generated, a moved lesson is locked.
  std::variant<std::uint64_t, std::string> Commit(std::uint64_t base, std::uint64_t source,
                                                  const std::vector<Placement>& moves,
                                                  const std::string& owner,
                                                  const std::string& note) const;

  // Locks or unlocks `lessons` in version `base` itself (a lock is no change of the timetable);
  // the refusal in words as Commit's.
  std::optional<std::string> SetLocked(std::uint64_t base, const std::vector<LessonRef>& lessons,
                                       bool locked) const;

  static constexpr std::string_view kChanged = textId(
      "The timetable changed since you opened it; nothing was changed. Look at it again and "
      "make your change on the latest version.");

 private:
  orm::DB db_;
};

}  // namespace timetable
