#pragma once
// The subjects pages: list, show, add, update and delete.
#include "lib/http/request.h"

namespace api {

lib::http::Handler subjectsHandler();
lib::http::Handler subjectsShowHandler();
lib::http::Handler subjectsAddHandler();
lib::http::Handler subjectsUpdateHandler();
lib::http::Handler subjectsDeleteHandler();

}  // namespace api
