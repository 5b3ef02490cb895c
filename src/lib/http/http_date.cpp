/*
 * Converts between UTC instants in whole seconds and the HTTP date text, writing through the
 * chrono calendar types and reading through strptime.
 */
#include "lib/http/http_date.h"

#include <cstdio>
#include <ctime>

namespace lib::http {

std::string HttpDate(std::chrono::sys_seconds time) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // floor rounds down even before 1970, so the time of day is never negative. For 784111777 the
  // day is 9075 and 31777 seconds remain, which is 08:49:37.
  const auto day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss clock(time - day);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d GMT",
                kDays[std::chrono::weekday(day).c_encoding()], unsigned(date.day()),
                kMonths[unsigned(date.month()) - 1], int(date.year()), int(clock.hours().count()),
                int(clock.minutes().count()), int(clock.seconds().count()));
  return text;
}

std::optional<std::chrono::sys_seconds> ParseHttpDate(std::string_view text) {
  std::tm tm{};
  std::string s(text);
  const char* end = strptime(s.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  // strptime stops where its format ends, so text left over after "GMT" has to be refused here.
  if (end == nullptr || *end != '\0') return std::nullopt;
  // timegm takes the fields as UTC; mktime would shift them by the local time zone.
  return std::chrono::sys_seconds{std::chrono::seconds{timegm(&tm)}};
}

}  // namespace lib::http
