#pragma once
// The classes pages.
#include "lib/http/request.h"

namespace api {

lib::http::Handler classesHandler();

}  // namespace api
