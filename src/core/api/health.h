#pragma once
// Whether this server can serve the school's data right now, for a load balancer or a person.
#include "lib/http/request.h"

namespace api {

// GET "/healthz", open without login: 200 "ok" when the database answers and, on a cluster node,
// the node is ready and part of the primary component; otherwise 503 with Retry-After and the
// reason in one line of plain text.
lib::http::Handler healthHandler();

}  // namespace api
