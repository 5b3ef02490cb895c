#pragma once
// The classes pages: list, show, add, update and delete. Choosing a coordinator or a minute-taker
// on a form also links that teacher to the class.
#include "lib/http/request.h"

namespace api {

lib::http::Handler classesHandler();
lib::http::Handler classesShowHandler();
lib::http::Handler classesAddHandler();
lib::http::Handler classesUpdateHandler();
lib::http::Handler classesDeleteHandler();

}  // namespace api
