/*
 * Pins both cookie texts with fixed inputs: a table of headers searched for one name, and a
 * complete Set-Cookie value at a constant time.
 */
#include "lib/session/cookie.h"

#include <gtest/gtest.h>

namespace lib::session {
namespace {

using namespace std::chrono_literals;

TEST(FindCookie, TakesTheFirstCookieOfExactlyThatName) {
  struct Case {
    std::string_view header;
    std::optional<std::string_view> value;
  };
  // An empty value and no value differ: "login-session=" gives "", while the bare name gives
  // nullopt. Names must match whole and in case.
  const Case cases[] = {
      {"", std::nullopt},
      {"login-session=abc", "abc"},
      {"a=1; login-session=abc; b=2", "abc"},
      {"a=1;login-session=abc;b=2", "abc"},
      {" \tlogin-session=abc \t; b=2", "abc"},
      {"login-session=first; login-session=second", "first"},
      {"login-session=\"abc\"", "abc"},
      {"login-session=abc==", "abc=="},
      {"login-session=", ""},
      {"login-session", std::nullopt},
      {"Login-Session=abc", std::nullopt},
      {"login-sessions=abc; xlogin-session=abc", std::nullopt},
      {"other=login-session=abc", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FindCookie(c.header, "login-session"), c.value) << c.header;
}

TEST(SetCookieHeader, ExpiresThirtyDaysAfterSaving) {
  // 784111777 is 6 November 1994, 08:49:37 GMT; 2592000 seconds are 30 days, hence 6 December at
  // the same hour.
  EXPECT_EQ(SetCookieHeader("login-session", "dmFsdWU=", std::chrono::sys_seconds{784111777s}),
            "login-session=dmFsdWU=; Path=/; Expires=Tue, 06 Dec 1994 08:49:37 GMT; "
            "Max-Age=2592000; HttpOnly; SameSite=Lax");
}

}  // namespace
}  // namespace lib::session
