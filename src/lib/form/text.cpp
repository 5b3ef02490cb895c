/*
 * Turns form text into numbers, flags and instants, and compares keys without regard to letter
 * case. The functions share no state and report bad input through an empty optional or false;
 * ParseRfc3339 also writes a message. ParseSigned takes off the sign and leaves the digits and the
 * overflow check to ParseUnsigned. ParseRfc3339 reads fixed positions through Digits, checks the
 * shape of the whole text first, then the ranges, and computes last.
 */
#include "lib/form/text.h"

#include <algorithm>
#include <chrono>

#include "lib/unicode/unicode.h"

namespace lib::form {

namespace {

// The test for emptiness is needed because all_of is true of an empty range: without it "" would
// parse as 0.
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// `width` digits at `at`, or -1.
int Digits(std::string_view text, std::size_t at, std::size_t width) {
  // A result of 0 or more also proves that the text reaches at + width, which callers rely on
  // before they index separators in front of that point.
  if (at + width > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

bool EqualFold(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ai = static_cast<unsigned char>(a[i]);
    const auto bj = static_cast<unsigned char>(b[j]);
    // A pair with just one ASCII byte takes the slow path too, since a character outside ASCII may
    // fold to one inside it, as the Kelvin sign folds to k in Unicode.
    if (ai < 0x80 && bj < 0x80) {
      // In ASCII only A to Z fold (to a to z).
      if (unicode::AsciiLower(a[i]) != unicode::AsciiLower(b[j])) return false;
      ++i, ++j;
      continue;
    }
    const unicode::Decoded da = unicode::Decode(a.substr(i));
    const unicode::Decoded db = unicode::Decode(b.substr(j));
    if (!da.Valid() || !db.Valid()) {
      if (da.Valid() != db.Valid() || a[i] != b[j]) return false;
    } else if (da.character != db.character &&
               unicode::SimpleFold(da.character) != unicode::SimpleFold(db.character)) {
      return false;
    }
    // Each side moves by its own length: two characters that fold alike may take different numbers
    // of bytes.
    i += da.length, j += db.length;
  }
  // Both texts must be used up; "Name" against "Names" leaves the loop with an "s" over.
  return i == a.size() && j == b.size();
}

std::optional<std::uint64_t> ParseUnsigned(std::string_view text) {
  if (!AllDigits(text)) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests value * 10 + digit against the limit without computing it. With value
    // 1844674407370955161, digit 5 passes because (UINT64_MAX - 5) / 10 is that same value; digit
    // 6 gives a bound one lower and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::int64_t> ParseSigned(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    // One sign at most is taken off. A lone "-" leaves an empty text and "+-5" leaves "-5";
    // ParseUnsigned refuses both.
    text.remove_prefix(1);
  }
  std::optional<std::uint64_t> magnitude = ParseUnsigned(text);
  if (!magnitude) return std::nullopt;
  constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 63;
  if (negative) {
    if (*magnitude > kMaxMagnitude) return std::nullopt;
    // The magnitude 2^63 exists only on the negative side. It is returned as a constant because it
    // does not fit a positive int64_t that could then be negated.
    return *magnitude == kMaxMagnitude ? INT64_MIN : -static_cast<std::int64_t>(*magnitude);
  }
  if (*magnitude >= kMaxMagnitude) return std::nullopt;
  return static_cast<std::int64_t>(*magnitude);
}

std::optional<bool> ParseBool(std::string_view text) {
  if (text == "1" || text == "t" || text == "T" || text == "true" || text == "TRUE" ||
      text == "True" || text == "on") {
    return true;
  }
  if (text == "0" || text == "f" || text == "F" || text == "false" || text == "FALSE" ||
      text == "False") {
    return false;
  }
  return std::nullopt;
}

std::optional<Instant> ParseRfc3339(std::string_view text, std::string& error) {
  auto fail = [&](std::string_view why) -> std::optional<Instant> {
    error = "parsing time " + Quote(text) + " as RFC 3339: " + std::string(why);
    return std::nullopt;
  };
  // full-date "T" partial-time time-offset: YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)
  const int year = Digits(text, 0, 4);
  const int month = Digits(text, 5, 2);
  const int day = Digits(text, 8, 2);
  // The order matters: a day that was read proves there are at least 10 bytes, so text[4] and
  // text[7] are looked at only when they exist.
  if (year < 0 || month < 0 || day < 0 || text[4] != '-' || text[7] != '-') {
    return fail("want a date as YYYY-MM-DD");
  }
  if (text.size() < 11 || (text[10] != 'T' && text[10] != 't')) {
    return fail("want \"T\" between the date and the time");
  }
  const int hour = Digits(text, 11, 2);
  const int minute = Digits(text, 14, 2);
  const int second = Digits(text, 17, 2);
  if (hour < 0 || minute < 0 || second < 0 || text[13] != ':' || text[16] != ':') {
    return fail("want a time as hh:mm:ss");
  }
  std::size_t at = 19;
  std::int64_t nanos = 0;
  if (at < text.size() && text[at] == '.') {
    std::size_t digits = 0;
    // Digits past the ninth are counted but not added, so nanos stays below 10^9 however long the
    // fraction is. ".25" gives 25 after two digits, and the padding below makes it 250000000.
    for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
      if (digits < 9) nanos = nanos * 10 + (text[at] - '0');
    }
    if (digits == 0) return fail("want digits after the decimal point");
    for (; digits < 9; ++digits) nanos *= 10;
  }
  if (at >= text.size()) return fail("want a time zone offset (Z, +hh:mm or -hh:mm)");
  int offset_minutes = 0;
  if (text[at] == 'Z' || text[at] == 'z') {
    ++at;
  } else if (text[at] == '+' || text[at] == '-') {
    const int oh = Digits(text, at + 1, 2);
    const int om = Digits(text, at + 4, 2);
    // om is read from the two bytes after text[at + 3], so once it is not negative that byte
    // exists.
    if (oh < 0 || om < 0 || text[at + 3] != ':') {
      return fail("want a time zone offset (Z, +hh:mm or -hh:mm)");
    }
    if (oh > 23 || om > 59) return fail("time zone offset out of range");
    offset_minutes = (oh * 60 + om) * (text[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return fail("want a time zone offset (Z, +hh:mm or -hh:mm)");
  }
  if (at != text.size()) return fail("extra text after the time zone offset");

  using namespace std::chrono;
  if (month < 1 || month > 12) return fail("month out of range");
  const year_month_day date{std::chrono::year(year), std::chrono::month(month),
                            std::chrono::day(static_cast<unsigned>(day))};
  // Catches day 0 as well as days the month lacks, such as 31 April or 29 February 2100.
  if (!date.ok()) return fail("day out of range");
  if (hour > 23) return fail("hour out of range");
  if (minute > 59) return fail("minute out of range");
  if (second > 59) return fail("second out of range");
  const std::int64_t days = sys_days(date).time_since_epoch().count();
  Instant t;
  // Local time is ahead of UTC by the offset, so the offset is subtracted: 01:00:00+01:00 on
  // 1970-01-01 is 3600 - 3600 = 0. The fraction counts forward even before 1970, so half a second
  // before the epoch is -1 seconds and 500000000 nanos.
  t.seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset_minutes * 60;
  t.nanos = static_cast<std::int32_t>(nanos);
  return t;
}

}  // namespace lib::form
