#pragma once
// The teachers pages.
#include "lib/http/request.h"

namespace api {

lib::http::Handler teachersHandler();

}  // namespace api
