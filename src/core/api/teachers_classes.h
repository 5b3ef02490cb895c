#pragma once
// Linking a teacher to classes, and removing such a link, from a script in the page.
#include "lib/http/request.h"

namespace api {

// Link request in, link reply out.
lib::http::Handler teacherClassesAdd();
// Removes the link; the teacher stops being the class's coordinator and minute-taker too.
lib::http::Handler teachersClassesDelete();

}  // namespace api
