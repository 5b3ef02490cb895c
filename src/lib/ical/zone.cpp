/*
 * Turns a zone name into the VTIMEZONE block of a calendar. ReadZoneRule checks the name, reads
 * the zone file and hands its last line to ParsePosixRule, which walks the text with a Cursor and
 * fills a ZoneRule; WriteTimeZone then prints that rule through a Writer. The range checks made
 * while parsing matter later: the writing half uses month, week and weekday as they are, for dates
 * and as an array index. A failed Cursor step may already have consumed text, so parsing gives up
 * at the first failure instead of trying another form.
 */
#include "lib/ical/zone.h"

#include <fmt/format.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <iterator>

namespace lib::ical {
namespace {

// A reader over the POSIX text; every step returns false on text it cannot take.
struct Cursor {
  std::string_view s;

  bool More() const { return !s.empty(); }
  bool Take(char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
  }
  // Reads at most six digits, so the result stays within 999999. A seventh digit is left in the
  // text for the next step to meet.
  bool Number(int& out) {
    std::size_t n = 0;
    out = 0;
    while (n < s.size() && n < 6 && std::isdigit(static_cast<unsigned char>(s[n])))
      out = out * 10 + (s[n++] - '0');
    s.remove_prefix(n);
    return n > 0;
  }
  // "CET" or "<+03>".
  bool Name(std::string& out) {
    std::size_t n = 0;
    if (Take('<')) {
      while (n < s.size() && s[n] != '>') ++n;
      // The name between the brackets needs at least three characters, as a bare one does. The
      // brackets themselves are not kept.
      if (n == s.size() || n < 3) return false;
      out = s.substr(0, n);
      s.remove_prefix(n + 1);
      return true;
    }
    while (n < s.size() && std::isalpha(static_cast<unsigned char>(s[n]))) ++n;
    if (n < 3) return false;
    out = s.substr(0, n);
    s.remove_prefix(n);
    return true;
  }
  // "[+-]hh[:mm[:ss]]" in seconds.
  bool Time(int& out) {
    // The sign covers the whole time, not just the hours: "-3:30" is -(3 * 3600 + 30 * 60) =
    // -12600. A leading "+" is consumed and changes nothing.
    int sign = Take('-') ? -1 : (Take('+'), 1);
    int h = 0, m = 0, sec = 0;
    if (!Number(h)) return false;
    // Without a colon the minutes stay 0, but a colon with no digits after it is an error.
    if (Take(':') && !Number(m)) return false;
    if (Take(':') && !Number(sec)) return false;
    out = sign * (h * 3600 + m * 60 + sec);
    return true;
  }
  // ",Mm.w.d[/time]"
  bool Rule(Change& c) {
    if (!Take(',') || !Take('M') || !Number(c.Month) || !Take('.') || !Number(c.Week) ||
        !Take('.') || !Number(c.Weekday))
      return false;
    // A change without "/time" happens at 02:00.
    c.Seconds = 2 * 3600;
    if (Take('/') && !Time(c.Seconds)) return false;
    // These bounds keep Weekday inside kDays, Month and Week valid for the calendar types, and
    // Seconds printable as a time of day in DTSTART.
    return c.Month >= 1 && c.Month <= 12 && c.Week >= 1 && c.Week <= 5 && c.Weekday >= 0 &&
           c.Weekday <= 6 && c.Seconds >= 0 && c.Seconds < 24 * 3600;
  }
};

// Writes an offset as "+hhmm", adding seconds only when they are not zero. The sign is taken off
// first because division and remainder of a negative number would be negative too: -12600 becomes
// 12600, then "-0330".
std::string Offset(int seconds) {
  char sign = seconds < 0 ? '-' : '+';
  int a = seconds < 0 ? -seconds : seconds;
  if (a % 60 == 0) return fmt::format("{}{:02}{:02}", sign, a / 3600, a / 60 % 60);
  return fmt::format("{}{:02}{:02}{:02}", sign, a / 3600, a / 60 % 60, a % 60);
}

constexpr const char* kDays[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// The change's first date in 1970, the year the observances start from.
std::chrono::year_month_day FirstDate(const Change& c) {
  using namespace std::chrono;
  const year y{1970};
  const month m{static_cast<unsigned>(c.Month)};
  const weekday wd{static_cast<unsigned>(c.Weekday)};
  // Converting to sys_days resolves "last Sunday of March" to a plain date, here 1970-03-29.
  if (c.Week == 5) return year_month_day{sys_days{y / m / wd[last]}};
  return year_month_day{sys_days{y / m / wd[static_cast<unsigned>(c.Week)]}};
}

// Writes one half of the year's cycle. `from` is the offset in force before the change, and the
// local time in DTSTART is read against it. The name goes through Text because a bracketed name
// can hold characters that need escaping.
void Observance(Writer& w, const char* kind, const std::string& name, int from, int to,
                const Change& c) {
  auto d = FirstDate(c);
  w.Line("BEGIN", kind);
  w.Line("TZOFFSETFROM", Offset(from));
  w.Line("TZOFFSETTO", Offset(to));
  w.Text("TZNAME", name);
  w.Line("DTSTART", fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}", static_cast<int>(d.year()),
                                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()),
                                c.Seconds / 3600, c.Seconds / 60 % 60, c.Seconds % 60));
  // Week 5 means the last one, which RRULE writes as -1: week 5 with weekday 0 gives "-1SU".
  w.Line("RRULE", fmt::format("FREQ=YEARLY;BYMONTH={};BYDAY={}{}", c.Month,
                              c.Week == 5 ? -1 : c.Week, kDays[c.Weekday]));
  w.Line("END", kind);
}

}  // namespace

bool WellFormedZoneName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.front() == '/' || name.back() == '/') return false;
  // Starting from "/" makes the first character the start of a part, under the same rule as one
  // after a slash. That rule also refuses "//".
  char before = '/';
  for (char c : name) {
    bool ok =
        std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '+' || c == '-' || c == '/';
    // A part starts with a letter or digit: no "..", no "-x" taken for an option.
    if (!ok || (before == '/' && !std::isalnum(static_cast<unsigned char>(c)))) return false;
    before = c;
  }
  return true;
}

std::optional<ZoneRule> ParsePosixRule(std::string_view text) {
  Cursor in{text};
  ZoneRule r;
  int west = 0;
  if (!in.Name(r.StdName) || !in.Time(west)) return std::nullopt;
  // POSIX counts hours west of UTC as positive, hence the negation: "EST5" reads as 18000 and is
  // stored as -18000.
  r.StdOffset = -west;
  r.DstOffset = r.StdOffset;
  if (!in.More()) return r;
  if (!in.Name(r.DstName)) return std::nullopt;
  // Summer time is one hour ahead unless the text gives its own offset, which replaces this value
  // below.
  r.DstOffset = r.StdOffset + 3600;
  if (in.More() && in.s.front() != ',') {
    if (!in.Time(west)) return std::nullopt;
    r.DstOffset = -west;
  }
  // The change to summer time comes first, then the one back. Both are required once a summer name
  // is given, and nothing may follow them.
  if (!in.Rule(r.ToDst) || !in.Rule(r.ToStd) || in.More()) return std::nullopt;
  return r;
}

std::optional<ZoneRule> ReadZoneRule(std::string_view name, const std::filesystem::path& folder) {
  if (!WellFormedZoneName(name)) return std::nullopt;
  std::ifstream file(folder / std::string(name), std::ios::binary);
  if (!file) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Version 2 and later end with "\n<POSIX TZ text>\n".
  if (bytes.size() < 6 || !bytes.starts_with("TZif") || bytes[4] < '2' || bytes.back() != '\n')
    return std::nullopt;
  // The search starts before the final newline, to find the one that opens the footer. An empty
  // footer gives an empty text, which ParsePosixRule refuses.
  std::size_t start = bytes.rfind('\n', bytes.size() - 2);
  if (start == std::string::npos) return std::nullopt;
  return ParsePosixRule(std::string_view(bytes).substr(start + 1, bytes.size() - start - 2));
}

void WriteTimeZone(Writer& w, std::string_view name, const ZoneRule& rule) {
  w.Line("BEGIN", "VTIMEZONE");
  w.Text("TZID", name);
  // Without summer time nothing changes, so one observance with equal offsets and no RRULE covers
  // the whole time.
  if (rule.DstName.empty()) {
    w.Line("BEGIN", "STANDARD");
    w.Line("TZOFFSETFROM", Offset(rule.StdOffset));
    w.Line("TZOFFSETTO", Offset(rule.StdOffset));
    w.Text("TZNAME", rule.StdName);
    w.Line("DTSTART", "19700101T000000");
    w.Line("END", "STANDARD");
  } else {
    Observance(w, "DAYLIGHT", rule.DstName, rule.StdOffset, rule.DstOffset, rule.ToDst);
    Observance(w, "STANDARD", rule.StdName, rule.DstOffset, rule.StdOffset, rule.ToStd);
  }
  w.Line("END", "VTIMEZONE");
}

}  // namespace lib::ical
