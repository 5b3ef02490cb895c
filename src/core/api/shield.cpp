/*
 * Judges requests by their headers and puts the protective headers on replies. In admit,
 * crossOrigin decides first, and only a request that passes it reaches the router's own Admit.
 * Both admit and shield end in secureHeaders, so refusals and ordinary replies carry the same set.
 * requireJson stands apart: it writes its own 415, and its caller only has to stop on false.
 */
#include "core/api/shield.h"

#include "lib/form/text.h"
#include "lib/http/escape.h"
#include "lib/http/media_type.h"
#include "lib/log/log.h"

namespace api {
namespace {

// Any other method, an unknown one included, counts as one that changes things and goes on to the
// origin check.
bool safeMethod(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

// "scheme://host[:port]" without the scheme; empty when the text is no such origin ("null").
std::string_view hostOf(std::string_view origin) {
  auto scheme_end = origin.find("://");
  if (scheme_end == std::string_view::npos) return {};
  std::string_view host = origin.substr(scheme_end + 3);
  // An origin has no path, query or user part. The empty result makes crossOrigin treat the
  // request as foreign.
  if (host.empty() || host.find_first_of("/?#@") != std::string_view::npos) return {};
  return host;
}

void refuse(lib::http::Response& w) {
  w.SetStatus(403);
  w.SetHeader("Content-Type", "text/plain; charset=utf-8");
  w.Write("403 another site's page cannot change anything here\n");
}

void secureHeaders(lib::http::Response& w) {
  if (w.Header("Content-Security-Policy").empty())
    w.SetHeader("Content-Security-Policy", kPagePolicy);
  w.SetHeader("X-Content-Type-Options", "nosniff");
  w.SetHeader("Referrer-Policy", "same-origin");
}

}  // namespace

bool crossOrigin(const lib::http::Request& r) {
  if (safeMethod(r.Method())) return false;
  // Sent by every current browser; "none" is a navigation the user started.
  std::string_view site = r.Header("Sec-Fetch-Site");
  // When this header is present, Origin is not consulted. "same-site", such as a sibling
  // subdomain, is refused too.
  if (!site.empty()) return site != "same-origin" && site != "none";
  std::string_view origin = r.Header("Origin");
  if (origin.empty()) return false;
  std::string_view host = hostOf(origin);
  // The port is part of the comparison, so another port on the same host is another origin.
  return host.empty() || !lib::form::EqualFold(host, r.Header("Host"));
}

bool requireJson(const lib::http::Request& r, lib::http::Response& w) {
  // Without a body there is nothing to mistake; the handler says what is missing.
  if (r.ContentType().empty() && r.Body().empty()) return true;
  auto type = lib::http::ParseMediaType(r.ContentType());
  if (type && type->value == "application/json") return true;
  w.SetStatus(415);
  w.SetHeader("Content-Type", "text/plain; charset=utf-8");
  w.Write("415 the body must be sent as application/json\n");
  return false;
}

lib::http::Admission admit(const lib::http::Router& routes, lib::http::Request& head,
                           lib::http::Response& refusal) {
  lib::http::Admission admission;
  if (crossOrigin(head)) {
    lib::log::Printf("refused a {} of {} from another origin", lib::http::EscapeText(head.Method()),
                     lib::http::EscapeText(head.Path()));
    refuse(refusal);
    admission.admitted = false;
  } else {
    admission = routes.Admit(head, refusal);
  }
  // An admitted request has no reply yet; its headers are added by shield after the handler has
  // run.
  if (!admission.admitted) secureHeaders(refusal);
  return admission;
}

lib::http::Handler shield(lib::http::Handler next) {
  return [next = std::move(next)](lib::http::Request& r, lib::http::Response& w) {
    // The handler runs first, so that secureHeaders sees a policy it set and leaves it in place.
    next(r, w);
    secureHeaders(w);
  };
}

}  // namespace api
