#pragma once
// Time points as RFC 3339 text, the form in-page scripts and JSON readers parse.
#include <chrono>
#include <string>

namespace lib::time {

// Where times are shown: the process's local zone (the TZ environment) or UTC.
enum class Zone { Local, UTC };

// "2024-02-29T13:05:00Z", "2024-02-29T14:05:00.25+01:00": a fraction of a second only when it is
// not zero, without trailing zeros. A time the local zone cannot convert is written in UTC.
void AppendRFC3339(std::chrono::system_clock::time_point t, Zone zone, std::string& out);

}  // namespace lib::time
