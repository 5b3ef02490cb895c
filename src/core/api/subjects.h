#pragma once
// The subjects pages.
#include "lib/http/request.h"

namespace api {

lib::http::Handler subjectsHandler();

}  // namespace api
