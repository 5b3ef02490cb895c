#pragma once
// How a failed request is answered besides the failure reply. A browser navigation (a request
// that asks for HTML and is not sent by a page script) gets a page in the layout that says in
// plain words what went wrong and links back to the list; its stack goes to the log only. When
// the database cannot be reached, every request gets 503 with Retry-After, as a page or as a
// short text. Everything else keeps the failure reply.
#include <exception>
#include <string_view>

#include "lib/error.h"
#include "lib/http/request.h"
#include "lib/http/response.h"

namespace api {

// Seconds a client is asked to wait (Retry-After) before it tries again while the database is away.
inline constexpr std::string_view kRetryAfter = "5";

// Asks for HTML (Accept names text/html) and is a navigation where the browser says so
// (Sec-Fetch-Mode "navigate", or none given). The page scripts' fetch calls are not.
bool isNavigation(const lib::http::Request& r);

// True when the database cannot be reached right now: the connection could not be made or was
// lost, no connection came free in time, or the node is not ready to serve (a replica outside
// the cluster's primary part).
bool databaseUnreachable(const std::exception& e);

// Answers the failure `e` (thrown with `stack`) when it gets an answer of its own: 503 when the
// database cannot be reached, the failure page for a browser navigation (404 for a record that
// does not exist, 500 otherwise). False leaves it to the failure reply; nothing is written then.
bool failureAnswered(const lib::http::Request& r, lib::http::Response& w, const std::exception& e,
                     const lib::CallStack& stack);

// Runs `next`; a 404 it answers to a browser navigation becomes the page saying the address names
// nothing, others keep it as it was.
lib::http::Handler notFoundPages(lib::http::Handler next);

}  // namespace api
