#pragma once
// A time zone as a calendar feed describes it (VTIMEZONE): the zone's present rule, read from
// the footer of its compiled zoneinfo file (the POSIX TZ text there, "CET-1CEST,M3.5.0,M10.5.0/3").
// Feeds cover a school year, so the present rule is all they need.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lib/ical/ical.h"

namespace lib::ical {

// When a change to or from summer time happens: month (1-12), week (1-4, 5 = the last), weekday
// (0 = Sunday) and the local time in seconds of the time before the change.
struct Change {
  int Month = 0, Week = 0, Weekday = 0, Seconds = 0;
};

struct ZoneRule {
  std::string StdName, DstName;      // "CET", "CEST"; DstName empty without summer time
  int StdOffset = 0, DstOffset = 0;  // seconds east of UTC
  Change ToDst, ToStd;
};

// A zone name as the zoneinfo folder has it ("Europe/Rome"): letters, digits and "_+-" in parts
// joined by "/", nothing that leaves the folder.
bool WellFormedZoneName(std::string_view name);

// The POSIX TZ text read into a rule; nullopt for a form this does not take (a rule by day of the
// year, a change outside 00:00-23:59).
std::optional<ZoneRule> ParsePosixRule(std::string_view text);

// The rule of the zone `name` under `folder`; nullopt for a bad name, a missing file or one
// without a footer.
std::optional<ZoneRule> ReadZoneRule(std::string_view name,
                                     const std::filesystem::path& folder = "/usr/share/zoneinfo");

// BEGIN:VTIMEZONE ... END:VTIMEZONE with TZID `name`.
void WriteTimeZone(Writer& w, std::string_view name, const ZoneRule& rule);

}  // namespace lib::ical
