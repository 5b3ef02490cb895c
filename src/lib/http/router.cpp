#include "lib/http/router.h"

#include <algorithm>
#include <any>
#include <map>
#include <stdexcept>

#include <boost/url/encode.hpp>
#include <boost/url/rfc/pchars.hpp>

#include "lib/http/path.h"

namespace lib::http {

namespace {

struct Segment {
  std::string text;  // the literal, or the variable's name
  bool variable = false;
};

std::vector<Segment> ParsePattern(std::string_view pattern) {
  if (!pattern.starts_with('/')) {
    throw std::invalid_argument("route pattern must start with \"/\": " + std::string(pattern));
  }
  std::vector<Segment> segments;
  if (pattern == "/") return segments;
  pattern.remove_prefix(1);
  for (;;) {
    std::size_t slash = pattern.find('/');
    std::string_view text = pattern.substr(0, slash);
    Segment segment;
    if (text.starts_with('{') && text.ends_with('}') && text.size() > 2) {
      segment.variable = true;
      segment.text = std::string(text.substr(1, text.size() - 2));
    } else {
      segment.text = std::string(text);
    }
    if (segment.text.find_first_of("{}") != std::string::npos) {
      throw std::invalid_argument("malformed variable in route pattern: " + std::string(text));
    }
    segments.push_back(std::move(segment));
    if (slash == std::string_view::npos) break;
    pattern.remove_prefix(slash + 1);
  }
  return segments;
}

// Fills `vars` when the path fits the segments.
bool Match(const std::vector<Segment>& segments, std::string_view path,
           std::map<std::string, std::string, std::less<>>& vars) {
  if (!path.starts_with('/')) return false;
  if (segments.empty()) return path == "/";
  path.remove_prefix(1);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    std::size_t slash = path.find('/');
    const bool last = i + 1 == segments.size();
    if (last != (slash == std::string_view::npos)) return false;
    std::string_view part = path.substr(0, slash);
    const Segment& segment = segments[i];
    if (segment.variable) {
      if (part.empty()) return false;
      vars[segment.text] = std::string(part);
    } else if (part != segment.text) {
      return false;
    }
    if (!last) path.remove_prefix(slash + 1);
  }
  return true;
}

bool MethodAllowed(const std::vector<std::string>& methods, std::string_view method) {
  return methods.empty() || std::find(methods.begin(), methods.end(), method) != methods.end();
}

}  // namespace

// The route is known to be this router's only when the same router attached it.
struct Router::Routed {
  const Router* router;
  const Route* route;  // null: no route takes the request
};

namespace {
constexpr std::string_view kRouted = "lib.http.route";
}  // namespace

struct Router::Route {
  std::vector<Segment> segments;
  std::string prefix;
  bool is_prefix = false;
  std::vector<std::string> methods;
  Handler handler;
  RouteOptions options;
};

Router::Router() = default;
Router::~Router() = default;
Router::Router(const Router&) = default;
Router::Router(Router&&) noexcept = default;
Router& Router::operator=(const Router&) = default;
Router& Router::operator=(Router&&) noexcept = default;

Router& Router::Handle(std::string_view pattern, Handler handler, std::vector<std::string> methods,
                       RouteOptions options) {
  Route route;
  route.options = std::move(options);
  route.segments = ParsePattern(pattern);
  route.methods = std::move(methods);
  route.handler = std::move(handler);
  routes_.push_back(std::move(route));
  return *this;
}

Router& Router::HandlePrefix(std::string_view prefix, Handler handler,
                             std::vector<std::string> methods, RouteOptions options) {
  Route route;
  route.options = std::move(options);
  route.is_prefix = true;
  route.prefix = std::string(prefix);
  route.methods = std::move(methods);
  route.handler = std::move(handler);
  routes_.push_back(std::move(route));
  return *this;
}

void Router::operator()(Request& request, Response& response) const {
  if (const std::any* attached = request.Attached(kRouted)) {
    const auto* routed = std::any_cast<Routed>(attached);
    if (routed && routed->router == this) {
      if (!routed->route) return NotFound(response);
      return routed->route->handler(request, response);
    }
  }
  std::string clean = CleanPath(request.Path());
  if (clean != request.Path()) {
    response.SetHeader("Location", UrlWithPath(request, clean));
    response.SetStatus(301);
    return;
  }
  std::map<std::string, std::string, std::less<>> vars;
  const Route* route = Find(request, vars);
  if (!route) return NotFound(response);
  request.SetVars(std::move(vars));
  route->handler(request, response);
}

const Router::Route* Router::Find(const Request& request,
                                  std::map<std::string, std::string, std::less<>>& vars) const {
  // A pattern of segments matches only a path of as many; counting them first spares most
  // routes the comparison.
  const std::string& path = request.Path();
  const auto path_segments = static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
  for (const Route& route : routes_) {
    if (!route.is_prefix && !route.segments.empty() && route.segments.size() != path_segments) {
      continue;
    }
    if (!MethodAllowed(route.methods, request.Method())) continue;
    vars.clear();
    bool matched = route.is_prefix ? request.Path().starts_with(route.prefix)
                                   : Match(route.segments, request.Path(), vars);
    if (matched) return &route;
  }
  return nullptr;
}

Admission Router::Admit(Request& head, Response& refusal) const {
  if (CleanPath(head.Path()) != head.Path()) return {};
  std::map<std::string, std::string, std::less<>> vars;
  const Route* route = Find(head, vars);
  head.Attach(std::string(kRouted), Routed{this, route});
  if (!route) return {};
  head.SetVars(std::move(vars));
  Admission admission{.max_body_bytes = route->options.max_body_bytes,
                      .quick = route->options.quick};
  const bool has_body =
      head.Headers().Has("Transfer-Encoding") ||
      (head.Headers().Has("Content-Length") && head.Header("Content-Length") != "0");
  if (has_body && route->options.guard) admission.admitted = route->options.guard(head, refusal);
  return admission;
}

void NotFound(Response& response) {
  response.SetHeader("Content-Type", "text/plain; charset=utf-8");
  response.SetHeader("X-Content-Type-Options", "nosniff");
  response.SetStatus(404);
  response.Write("404 page not found\n");
}

std::string UrlWithPath(const Request& request, std::string_view path) {
  static constexpr auto kPathChars = boost::urls::pchars + '/';
  std::string location = boost::urls::encode(path, kPathChars);
  if (request.HasQuery()) {
    location += '?';
    location += request.RawQuery();
  }
  return location;
}

}  // namespace lib::http
