#pragma once
// Cookie header texts: finding a cookie in a request's Cookie header and building the Set-Cookie
// header of a session.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace lib::session {

// The value of the first cookie called `name` in a Cookie header ("a=1; b=2"), with one pair of
// surrounding double quotes removed; nullopt when there is none.
std::optional<std::string_view> FindCookie(std::string_view cookie_header, std::string_view name);

// "<name>=<value>; Path=/; Expires=<now + kMaxAge>; Max-Age=2592000; HttpOnly; SameSite=Lax".
// HttpOnly because the cookie carries a bearer token that no page script needs. No Secure: the
// server speaks plain HTTP.
std::string SetCookieHeader(std::string_view name, std::string_view value,
                            std::chrono::sys_seconds now);

}  // namespace lib::session
