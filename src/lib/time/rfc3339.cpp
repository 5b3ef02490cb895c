/*
 * Splits a time into whole seconds and a nanosecond fraction, then takes the calendar fields and
 * the offset suffix from one zone conversion.
 */
#include "lib/time/rfc3339.h"

#include <fmt/format.h>

#include <cstdint>
#include <ctime>

namespace lib::time {

void AppendRFC3339(std::chrono::system_clock::time_point t, Zone zone, std::string& out) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  std::int64_t secs = ns / 1000000000;
  std::int64_t frac = ns % 1000000000;
  // Division truncates toward zero, so times before 1970 borrow a second: -0.25 s becomes -1 and
  // 750000000.
  if (frac < 0) {
    frac += 1000000000;
    --secs;
  }
  std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  if (zone == Zone::UTC || !localtime_r(&tt, &tm)) gmtime_r(&tt, &tm);
  out += fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (frac != 0) {
    std::string digits = fmt::format("{:09d}", frac);
    // A nonzero fraction keeps at least one digit: "250000000" becomes "25".
    digits.erase(digits.find_last_not_of('0') + 1);
    out += '.';
    out += digits;
  }
  long offset = tm.tm_gmtoff;
  if (offset == 0) {
    out += 'Z';
  } else {
    out += offset < 0 ? '-' : '+';
    // With the sign already written, -12600 gives "-03:30".
    if (offset < 0) offset = -offset;
    out += fmt::format("{:02d}:{:02d}", offset / 3600, (offset / 60) % 60);
  }
}

}  // namespace lib::time
