#include "core/api/failure_page.h"

#include <array>
#include <string>
#include <string_view>

#include <boost/describe.hpp>

#include "core/api/language.h"
#include "core/renderer/renderer.h"
#include "lib/error.h"
#include "lib/http/escape.h"
#include "lib/log/log.h"
#include "lib/sql/sql.h"
#include "orm/db.h"

namespace api {
namespace {

using lib::http::Request;
using lib::http::Response;

struct FailurePage {
  std::string Title;
  std::string Message;
  std::string Detail;
  std::string BackURL;
  std::string BackLabel;
};
BOOST_DESCRIBE_STRUCT(FailurePage, (), (Title, Message, Detail, BackURL, BackLabel))

// The records a page address names, by the first path segment that names them.
// Its texts are msgids, in the request's language when shown.
struct Area {
  std::string_view segment;
  std::string_view not_found;
  std::string_view gone;
  std::string_view list;
  std::string_view back;
};
constexpr std::array<Area, 5> kAreas{{
    {"classes", textId("Class not found"), textId("This class no longer exists."), "/classes",
     textId("Back to the classes")},
    {"teachers", textId("Teacher not found"), textId("This teacher no longer exists."), "/teachers",
     textId("Back to the teachers")},
    {"subjects", textId("Subject not found"), textId("This subject no longer exists."), "/subjects",
     textId("Back to the subjects")},
    {"activities", textId("Activity not found"), textId("This activity no longer exists."),
     "/activities", textId("Back to the activities")},
    {"school", textId("School not found"), textId("This school no longer exists."), "/",
     textId("Back to the dashboard")},
}};

// The area of a path such as "/classes/7", "/print/classes/7" or "/timetable/teachers/3".
const Area* areaOf(std::string_view path) {
  for (int segments = 0; segments < 2 && !path.empty(); ++segments) {
    path.remove_prefix(1);
    const std::string_view segment = path.substr(0, path.find('/'));
    for (const Area& area : kAreas) {
      if (segment == area.segment) return &area;
    }
    path.remove_prefix(segment.size());
  }
  return nullptr;
}

FailurePage unknownPage() {
  return {.Title = tr("Page not found"),
          .Message = tr("This page does not exist."),
          .Detail = tr("The address may be mistyped, or the page has moved."),
          .BackURL = "/",
          .BackLabel = tr("Back to the dashboard")};
}

// A record the address names (by its ID) that does not exist, or no longer does.
FailurePage missingPage(const Request& r) {
  if (const Area* area = areaOf(r.Path())) {
    return {.Title = tr(area->not_found),
            .Message = tr(area->gone),
            .Detail = tr("It may have been deleted, or the address is not quite right."),
            .BackURL = std::string(area->list),
            .BackLabel = tr(area->back)};
  }
  return unknownPage();
}

FailurePage brokenPage(const Request& r, const std::exception& e) {
  const Area* area = areaOf(r.Path());
  return {.Title = tr("Something went wrong"),
          .Message = tr("This page could not be completed."),
          .Detail = tr("The server said: {1}", {e.what()}),
          .BackURL = area ? std::string(area->list) : "/",
          .BackLabel = tr(area ? area->back : "Back to the dashboard")};
}

FailurePage unreachablePage(const Request& r) {
  const Area* area = areaOf(r.Path());
  return {.Title = tr("Data unavailable"),
          .Message = tr("The school's data cannot be reached right now."),
          .Detail = tr("Please try again in a moment."),
          .BackURL = area ? std::string(area->list) : "/",
          .BackLabel = tr(area ? area->back : "Back to the dashboard")};
}

// The page in the layout with that status; false (nothing written) when it cannot be rendered.
bool renderPage(Response& w, int status, const FailurePage& page) {
  Response rendered;
  try {
    renderer::Render(rendered, "base", "error", page);
  } catch (const lib::Error& e) {
    lib::log::Print(std::string("failure page: ") + e.what());
    return false;
  }
  rendered.SetStatus(status);
  rendered.SetHeader("Cache-Control", "no-store");
  w = std::move(rendered);
  return true;
}

void unavailable(const Request& r, Response& w, const std::exception& e) {
  lib::log::Print(std::string("database unreachable: ") + e.what());
  if (!isNavigation(r) || !renderPage(w, 503, unreachablePage(r))) {
    w = Response();
    w.SetStatus(503);
    w.SetHeader("Content-Type", "text/plain; charset=utf-8");
    w.SetHeader("X-Content-Type-Options", "nosniff");
    w.Write("The school's data cannot be reached right now; try again in a moment.\n");
  }
  w.SetHeader("Retry-After", std::string(kRetryAfter));
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A media range's parameters (after its type) give it the quality zero: "q=0", "q=0.0", ...
bool zeroQuality(std::string_view params) {
  while (!params.empty()) {
    const std::size_t semicolon = params.find(';');
    const std::string_view param = trimmed(params.substr(0, semicolon));
    params =
        semicolon == std::string_view::npos ? std::string_view{} : params.substr(semicolon + 1);
    if (param.size() < 3 || (param[0] != 'q' && param[0] != 'Q') || param[1] != '=') continue;
    return param.substr(2).find_first_not_of("0.") == std::string_view::npos;
  }
  return false;
}

// A media range of the Accept value is text/html with a quality above zero.
bool acceptsHtml(std::string_view accept) {
  while (!accept.empty()) {
    const std::size_t comma = accept.find(',');
    const std::string_view range = accept.substr(0, comma);
    accept = comma == std::string_view::npos ? std::string_view{} : accept.substr(comma + 1);
    const std::size_t semicolon = range.find(';');
    if (!lib::http::EqualsIgnoreCase(trimmed(range.substr(0, semicolon)), "text/html")) continue;
    if (semicolon == std::string_view::npos || !zeroQuality(range.substr(semicolon + 1))) {
      return true;
    }
  }
  return false;
}

bool isRecordNotFound(const std::exception& e) {
  return dynamic_cast<const orm::RecordNotFound*>(&e) != nullptr;
}

}  // namespace

bool isNavigation(const Request& r) {
  const std::string_view mode = r.Header("Sec-Fetch-Mode");
  if (!mode.empty() && !lib::http::EqualsIgnoreCase(mode, "navigate")) return false;
  return acceptsHtml(r.Header("Accept"));
}

bool databaseUnreachable(const std::exception& e) {
  const auto* db = dynamic_cast<const lib::sql::DBError*>(&e);
  if (!db) return false;
  switch (db->Code()) {
    case 1040:  // too many connections
    case 1047:  // the node is not ready for statements (outside the primary component)
    case 1927:  // the connection was killed by the server (shutting down)
    case 2002:  // cannot connect (also: no pooled connection came free in time)
    case 2003:  // cannot connect to the host
    case 2005:  // unknown host
    case 2006:  // the server has gone away
    case 2013:  // the connection was lost during a statement
    case 2055:  // lost, with the system's reason
      return true;
    default:
      return false;
  }
}

bool failureAnswered(const Request& r, Response& w, const std::exception& e,
                     const lib::CallStack& stack) {
  if (databaseUnreachable(e)) {
    unavailable(r, w, e);
    return true;
  }
  if (!isNavigation(r)) return false;
  const bool missing = isRecordNotFound(e);
  const FailurePage page = missing ? missingPage(r) : brokenPage(r, e);
  if (!renderPage(w, missing ? 404 : 500, page)) return false;
  lib::log::Print(std::string("PANIC: ") + e.what() + "\n\n== STACKTRACE ==\n" +
                  lib::DescribeStack(stack));
  return true;
}

lib::http::Handler notFoundPages(lib::http::Handler next) {
  return [next = std::move(next)](Request& r, Response& w) {
    next(r, w);
    if (w.Status() == 404 && isNavigation(r)) renderPage(w, 404, unknownPage());
  };
}

}  // namespace api
