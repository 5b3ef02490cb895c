#pragma once
// Bringing a school's FET file in: the upload form (GET /timetable/import), the preview of what
// the file holds and how it maps (POST /timetable/import), and the import itself, in one
// transaction (POST /timetable/import/confirm). A refused file stores nothing.
#include "lib/http/request.h"

namespace api {

lib::http::Handler timetableImportHandler();
lib::http::Handler timetableImportConfirmHandler();

}  // namespace api
