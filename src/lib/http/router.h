#pragma once
// Ordered routes: the first route whose pattern and method list fit the request runs. Before any
// matching, a path that is not in its clean form is answered 301 to the clean one.
#include <string>
#include <string_view>
#include <vector>

#include "lib/http/request.h"
#include "lib/http/response.h"

namespace lib::http {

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
  Router& Handle(std::string_view pattern, Handler handler, std::vector<std::string> methods = {});
  // Matches every path that starts with the prefix (text, not segments).
  Router& HandlePrefix(std::string_view prefix, Handler handler,
                       std::vector<std::string> methods = {});

  // Routes the request; a request no route takes gets 404 "404 page not found".
  void operator()(Request& request, Response& response) const;

 private:
  struct Route;  // defined in router.cpp
  std::vector<Route> routes_;
};

// Writes the body of a not-found reply: 404, text/plain, "404 page not found".
void NotFound(Response& response);

// The request's URL with another path, for redirects: the path %-encoded, then the query as it
// came.
std::string UrlWithPath(const Request& request, std::string_view path);

}  // namespace lib::http
