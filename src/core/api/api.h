#pragma once
// The web front: the route table with the token check and the failure wrapper in front of every
// page, and the static files behind everything else.
#include <memory>

#include "lib/error.h"
#include "lib/http/request.h"
#include "lib/http/response.h"
#include "lib/http/router.h"
#include "lib/jwt/jwt.h"
#include "lib/session/session.h"

namespace api {

// Creates the cookie session store and the token check from their key settings. Start-up calls
// it once, before touching the database; both are read-only afterwards.
void Setup();

// The route table itself: the server asks it about each request before reading the body (the
// token check runs then, so a refused upload costs nothing), and serves through it.
std::shared_ptr<lib::http::Router> Routes();

// The failure wrapper: runs `next` and turns a failure into the failure reply (status 500,
// "PANIC: <message>\n\n== STACKTRACE ==\n<stack>"), logged as one entry; a browser navigation
// gets the failure page instead, and a database out of reach 503 (see failure_page.h).
lib::http::Handler recoverHandler(lib::http::Handler next);

// The failure reply for `e`, logged, exactly as recoverHandler answers it; for a handler that adds
// a header of its own to the reply.
void failureReply(lib::http::Response& w, const lib::Error& e);

// The token check's failure answer: 307 to "/login".
void onError(lib::http::Response& w, const lib::http::Request& r);

// The token check in front of every protected route.
lib::http::Handler jwtMiddleware(lib::http::Handler next);

// The web front's session store and token signer, set by Setup. Before Setup both throw
// lib::Error, so a start-up that forgot it fails on its first request instead of crashing.
const lib::session::Store& store();
const lib::jwt::Hs256& signingKey();

}  // namespace api
