#pragma once
// What every reply and every request goes through, whatever route takes it:
// - the reply carries a Content-Security-Policy (kPagePolicy unless the handler set its own),
//   X-Content-Type-Options: nosniff and Referrer-Policy: same-origin (`shield`);
// - a request with a method that changes things, sent by a page of another origin (judged from
//   Sec-Fetch-Site, else from Origin against Host), is answered 403 on its head, before its body
//   is read or any route runs, so nothing is stored (`admit`). A request with neither header (a
//   script, curl) passes.
#include <string_view>

#include "lib/http/request.h"
#include "lib/http/response.h"
#include "lib/http/router.h"

namespace api {

// Only the installation's own scripts, styles and images; no inline script or style, no
// plug-ins, no framing, forms only to us.
inline constexpr std::string_view kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; font-src 'self'; manifest-src 'self'; form-action 'self'; "
    "base-uri 'none'; frame-ancestors 'none'";

// For files written by programs other than ours (FET's timetables): shown, never run. The
// sandbox gives the document an origin of its own and no script; its inline styles still apply.
inline constexpr std::string_view kForeignFilePolicy =
    "sandbox; default-src 'none'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "form-action 'none'; base-uri 'none'; frame-ancestors 'none'";

// True when the request's method changes things and a browser says it comes from a page of
// another origin.
bool crossOrigin(const lib::http::Request& r);

// True when the body is declared application/json (any parameters) or there is no body and no
// type at all; otherwise answers 415, so a plain HTML form (text/plain) cannot pass for JSON.
bool requireJson(const lib::http::Request& r, lib::http::Response& w);

// Adds the headers above to whatever `next` answered.
lib::http::Handler shield(lib::http::Handler next);

// The server's gate in front of the routes' own: a change from another origin is refused before
// its body is read, and every refusal of the gate carries the same headers as a reply.
lib::http::Admission admit(const lib::http::Router& routes, lib::http::Request& head,
                           lib::http::Response& refusal);

}  // namespace api
