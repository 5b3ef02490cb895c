#pragma once
// The timetable pages: the week's settings and the Generate button with FET's progress, the
// latest timetable's grids per class (/timetable/classes/{id}) and per teacher
// (/timetable/teachers/{id}) where lessons are moved by hand, its versions (going back to one at
// /timetable/versions/{id}), its files, and the school as a FET file (/export/timetable.fet).
#include <cstdint>

#include "lib/http/request.h"

namespace api {

// Whether the latest timetable holds lessons of the teacher (else of the class) `id`.
bool inLatestTimetable(bool teacher, std::uint64_t id);

lib::http::Handler timetableHandler();
lib::http::Handler timetableWeekHandler();
lib::http::Handler timetableGenerateHandler();
lib::http::Handler timetableCancelHandler();
lib::http::Handler timetableStatusHandler();
lib::http::Handler timetableClassHandler();
lib::http::Handler timetableTeacherHandler();
lib::http::Handler timetableFileHandler();
lib::http::Handler timetableVersionHandler();
lib::http::Handler exportTimetableHandler();

}  // namespace api
