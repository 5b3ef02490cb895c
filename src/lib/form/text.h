#pragma once
// The text work of the form binder: matching keys without regard to letter case, quoting keys
// in messages, and turning values into numbers, flags and times.
#include <chrono>
#include <cstdint>
#include <optional>
#include <ratio>
#include <string>
#include <string_view>

#include "lib/http/escape.h"

namespace lib::form {

// Whether the two texts are equal once every code point is case-folded (lib::unicode::SimpleFold).
// Text that is not valid UTF-8 equals nothing but the same bytes.
bool EqualFold(std::string_view a, std::string_view b);

// Keys in messages are quoted by lib::http::Quote: one readable line whatever bytes they hold.
using lib::http::Quote;

// Decimal digits only, no sign, at most 18446744073709551615.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text);

// An optional "+" or "-", then decimal digits, within the signed 64-bit range.
std::optional<std::int64_t> ParseSigned(std::string_view text);

// "1", "t", "T", "true", "TRUE", "True" and "on" (what a ticked check box sends) are true;
// "0", "f", "F", "false", "FALSE", "False" are false.
std::optional<bool> ParseBool(std::string_view text);

// A point in time with nanoseconds since 1970-01-01T00:00:00Z.
struct Instant {
  std::int64_t seconds = 0;
  std::int32_t nanos = 0;  // 0 to 999999999
};

// RFC 3339 date-time, strictly: "2024-02-29T13:05:00Z", "2024-02-29t13:05:00.25+01:00".
// Fractions finer than a nanosecond are cut off. A leap second (:60) is refused: the clock
// cannot hold it. On failure `error` gets a message that names the text and what is wrong.
std::optional<Instant> ParseRfc3339(std::string_view text, std::string& error);

// The instant on a system_clock time point of the given precision, or nothing when it lies
// outside what the time point can hold.
template <class Duration>
std::optional<std::chrono::time_point<std::chrono::system_clock, Duration>> ToTimePoint(Instant t) {
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  static_assert(std::ratio_less_equal_v<typename Duration::period, std::ratio<1>>,
                "a time field counts seconds or finer");
  // Stay one second inside the limits so that adding the fraction cannot overflow.
  const auto max = duration_cast<seconds>(Duration::max()).count();
  const auto min = duration_cast<seconds>(Duration::min()).count();
  if (t.seconds >= max || t.seconds <= min) return std::nullopt;
  Duration since = duration_cast<Duration>(seconds(t.seconds)) +
                   duration_cast<Duration>(std::chrono::nanoseconds(t.nanos));
  return std::chrono::time_point<std::chrono::system_clock, Duration>(since);
}

}  // namespace lib::form
