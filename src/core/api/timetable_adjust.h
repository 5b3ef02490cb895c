#pragma once
// The timetable changed by hand: the class and teacher grids with a form per lesson (move it to
// another period, swap it with another lesson, lock it where it is), the versions those changes
// make with going back to one, and what changed in the activities since the latest timetable
// was generated.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <boost/describe.hpp>

#include "core/timetable/school.h"
#include "core/timetable/timetable.h"
#include "lib/http/request.h"

namespace api {

struct VersionRow {
  std::uint64_t ID = 0;
  std::string Owner, When, Note;
  bool Current = false;
};
BOOST_DESCRIBE_STRUCT(VersionRow, (), (ID, Owner, When, Note, Current))

// What the timetable page shows of the latest timetable's versions, locks and changes since.
struct AdjustPanel {
  std::uint64_t Version = 0;
  std::vector<VersionRow> Versions;
  std::int64_t Locked = 0;
  bool Changed = false;
  std::vector<std::string> Added, Removed, Moved;
};
BOOST_DESCRIBE_STRUCT(AdjustPanel, (), (Version, Versions, Locked, Changed, Added, Removed, Moved))

AdjustPanel adjustPanel(const timetable::Timetable& latest, const timetable::School& school);

// The grid of a class or a teacher (GET) and the changes made on it (POST).
lib::http::Handler timetableGridHandler(timetable::Whose whose);
// POST /timetable/versions/{id}: back to version id, as a new version made on the version the
// form names. The note of the version made (index 0), or the refusal (index 1).
std::variant<std::string, std::string> goBack(const lib::http::Request& r);

// The user a request comes from, as versions name them.
std::string requestUser(const lib::http::Request& r);

}  // namespace api
