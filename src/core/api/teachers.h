#pragma once
// The teachers pages: the list, one teacher, the add and edit forms, deletion, and the JSON check
// whether a user name is taken.
#include "lib/http/request.h"

namespace api {

lib::http::Handler teachersHandler();
lib::http::Handler teacherShowHandler();
lib::http::Handler teachersAddHandler();
lib::http::Handler teacherUpdateHandler();
lib::http::Handler teachersDeleteHandler();
lib::http::Handler teachersCheckUsernameHandler();

}  // namespace api
