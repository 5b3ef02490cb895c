#pragma once
// Linking a teacher to subjects, and removing such a link, from a script in the page.
#include "lib/http/request.h"

namespace api {

// Link request in, link reply out.
lib::http::Handler teacherSubjectsAdd();
lib::http::Handler teachersSubjectsDelete();

}  // namespace api
