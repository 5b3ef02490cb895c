#pragma once
// The dashboard at "/": the four counts and the open issues; with ?reload_issues=true it
// recomputes every teacher's hours and clears their issues.
#include "lib/http/request.h"

namespace api {

lib::http::Handler dashboardHandler();

}  // namespace api
