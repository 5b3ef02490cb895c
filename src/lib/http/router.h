#pragma once
// Ordered routes: the first route whose pattern and method list fit the request runs. Before any
// matching, a path that is not in its clean form is answered 301 to the clean one.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lib/http/admission.h"
#include "lib/http/request.h"
#include "lib/http/response.h"

namespace lib::http {

// What a route says about a request before its body is read.
struct RouteOptions {
  // Runs on the head of a request that comes with a body, before the body is read; false
  // refuses the request with the reply it built, so a refused upload costs nothing. What it
  // attaches to the request stays there for the handler.
  std::function<bool(Request& head, Response& refusal)> guard;
  // The largest body the route takes; 0 means the server's limit.
  std::size_t max_body_bytes = 0;
  // The handler neither blocks nor runs long (see Admission::quick).
  bool quick = false;
};

// Built once at start-up, then only read: routing a request changes nothing in the router, so
// any number of requests may be routed at once. Handle and HandlePrefix must not run then.
class Router {
 public:
  Router();
  ~Router();
  Router(const Router&);
  Router(Router&&) noexcept;
  Router& operator=(const Router&);
  Router& operator=(Router&&) noexcept;

  // The pattern is "/" followed by segments separated by "/"; a segment written "{name}" is a
  // variable that matches one or more characters other than "/", every other segment matches
  // itself. The whole path must match, so "/a/{id}" takes neither "/a/" nor "/a/1/". No methods
  // means any method. Throws std::invalid_argument on a malformed pattern.
  Router& Handle(std::string_view pattern, Handler handler, std::vector<std::string> methods = {},
                 RouteOptions options = {});
  // Matches every path that starts with the prefix (text, not segments).
  Router& HandlePrefix(std::string_view prefix, Handler handler,
                       std::vector<std::string> methods = {}, RouteOptions options = {});

  // Routes the request; a request no route takes gets 404 "404 page not found". A request this
  // router admitted goes to the route Admit found, without matching it again.
  void operator()(Request& request, Response& response) const;

  // The server's gate: the admission of the route that will take the request. A path that is
  // not clean (answered 301) or that no route takes is admitted with the server's defaults.
  // The route found, and its path variables, are attached to the request for operator().
  Admission Admit(Request& head, Response& refusal) const;

 private:
  struct Route;   // defined in router.cpp
  struct Routed;  // what Admit attaches to the request

  // The first route that takes the request, its path variables into `vars`; null for none.
  const Route* Find(const Request& request,
                    std::map<std::string, std::string, std::less<>>& vars) const;

  std::vector<Route> routes_;
};

// Writes the body of a not-found reply: 404, text/plain, "404 page not found".
void NotFound(Response& response);

// The request's URL with another path, for redirects: the path %-encoded, then the query as it
// came.
std::string UrlWithPath(const Request& request, std::string_view path);

}  // namespace lib::http
