#pragma once
// HTTP dates in their one fixed form, "Sun, 06 Nov 1994 08:49:37 GMT": the Date and
// Last-Modified headers, If-Modified-Since, and cookie expiry all use this.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace lib::http {

std::string HttpDate(std::chrono::sys_seconds time);

// The instant of a date in the fixed form; nullopt for anything else.
std::optional<std::chrono::sys_seconds> ParseHttpDate(std::string_view text);

}  // namespace lib::http
