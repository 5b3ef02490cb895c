#pragma once
// Publishing the latest timetable: a calendar feed (iCalendar) for each teacher and each class,
// reached without login by a secret link (/calendar/<token>.ics), and the print of every grid
// (/timetable/print). A link's token is 32 random bytes; only its SHA-256 digest is kept, so the
// link is shown once, when it is made, and renewing it makes the old one stop.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/describe.hpp>

#include "core/api/school_year.h"
#include "core/timetable/timetable.h"
#include "lib/http/request.h"

namespace api {

// The feed part of a teacher's or a class's page: whether a link was made and when.
struct FeedPanel {
  std::string Kind;  // "teachers" or "classes", as in the page's path
  std::uint64_t ID = 0;
  bool Made = false;
  std::string Since;  // "2026-09-14 08:30"
};
BOOST_DESCRIBE_STRUCT(FeedPanel, (), (Kind, ID, Made, Since))

FeedPanel feedPanel(timetable::Whose whose, std::uint64_t id);

// The feed of one teacher or class: every lesson of the week on every school day of the year,
// one event each, times in the school's zone.
std::string feedText(const timetable::Timetable& t, const SchoolYear& year, timetable::Whose whose,
                     std::uint64_t id, std::chrono::system_clock::time_point now);

lib::http::Handler calendarFeedHandler();    // GET /calendar/{token}, no login
lib::http::Handler calendarRenewHandler();   // POST /calendar/{kind}/{id}/renew
lib::http::Handler timetablePrintHandler();  // GET /timetable/print

}  // namespace api
