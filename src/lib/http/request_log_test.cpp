#include "lib/http/request_log.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "lib/http/response.h"

namespace lib::http {
namespace {

std::tm Arrival(long gmtoff) {
  std::tm t{};
  t.tm_year = 2006 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 15;
  t.tm_min = 4;
  t.tm_sec = 5;
  t.tm_gmtoff = gmtoff;
  return t;
}

Request Make(std::string remote, std::string method, std::string target) {
  Request r;
  r.SetRemoteAddr(std::move(remote));
  r.SetMethod(std::move(method));
  EXPECT_TRUE(r.SetTarget(std::move(target)));
  return r;
}

TEST(FormatLogLine, CommonLogFormat) {
  Request r = Make("192.0.2.7:51234", "GET", "/teachers?sort=name");
  EXPECT_EQ(
      FormatLogLine(r, Arrival(-7 * 3600), 0, 1234),
      "192.0.2.7 - - [02/Jan/2006:15:04:05 -0700] \"GET /teachers?sort=name HTTP/1.1\" 200 1234\n");
  EXPECT_EQ(
      FormatLogLine(r, Arrival(5 * 3600 + 1800), 404, 19),
      "192.0.2.7 - - [02/Jan/2006:15:04:05 +0530] \"GET /teachers?sort=name HTTP/1.1\" 404 19\n");
}

TEST(FormatLogLine, ClientIsTheHostWithoutPort) {
  struct Case {
    std::string_view remote, client;
  };
  const Case cases[] = {
      {"10.0.0.1:80", "10.0.0.1"},
      {"[::1]:3000", "::1"},
      {"[fe80::1%eth0]:3000", "fe80::1%eth0"},
      {"no-port", "no-port"},
      {"::1", "::1"},  // cannot be split
      {"", ""},
  };
  for (const Case& c : cases) {
    Request r = Make(std::string(c.remote), "GET", "/");
    std::string line = FormatLogLine(r, Arrival(0), 200, 0);
    EXPECT_EQ(line.substr(0, line.find(" - ")), c.client) << c.remote;
  }
}

TEST(FormatLogLine, UserFromTheTargetsUserInformation) {
  Request with_user = Make("1.2.3.4:5", "GET", "http://bob:secret@example.com/x");
  EXPECT_EQ(FormatLogLine(with_user, Arrival(0), 200, 0),
            "1.2.3.4 - bob [02/Jan/2006:15:04:05 +0000] \"GET http://bob:secret@example.com/x "
            "HTTP/1.1\" 200 0\n");
  Request empty_user = Make("1.2.3.4:5", "GET", "http://:pw@example.com/");
  EXPECT_NE(FormatLogLine(empty_user, Arrival(0), 200, 0).find(" - - ["), std::string::npos);
  // A decoded user name must not break the line.
  Request odd_user = Make("1.2.3.4:5", "GET", "http://a%0Ab%22@example.com/");
  EXPECT_NE(FormatLogLine(odd_user, Arrival(0), 200, 0).find(" - a\\nb\\\" ["), std::string::npos);
}

TEST(FormatLogLine, TargetIsEscaped) {
  // Beast hands over the target bytes as sent, which may hold quotes and bytes beyond ASCII.
  Request r = Make("1.2.3.4:5", "GET", "/a");
  r.SetTarget("/x\"y\\z\xff\xc3\xa8");
  EXPECT_EQ(FormatLogLine(r, Arrival(0), 200, 0),
            "1.2.3.4 - - [02/Jan/2006:15:04:05 +0000] \"GET /x\\\"y\\\\z\\xff\xc3\xa8 HTTP/1.1\" "
            "200 0\n");
}

TEST(FormatLogLine, EmptyTargetFallsBackToPathAndQuery) {
  Request r;
  r.SetRemoteAddr("1.2.3.4:5");
  r.SetMethod("POST");
  r.SetProto("HTTP/1.0");
  EXPECT_EQ(FormatLogLine(r, Arrival(0), 303, 0),
            "1.2.3.4 - - [02/Jan/2006:15:04:05 +0000] \"POST / HTTP/1.0\" 303 0\n");
}

TEST(RequestLogger, OneLineAfterTheHandler) {
  std::vector<std::string> lines;
  bool handler_ran = false;
  Handler logged = RequestLogger(
      [&](Request&, Response& res) {
        EXPECT_TRUE(lines.empty());
        handler_ran = true;
        res.SetStatus(201);
        res.Write("hello");
      },
      [&](std::string_view line) { lines.emplace_back(line); });
  Request r = Make("127.0.0.1:9", "PUT", "/p");
  Response res;
  logged(r, res);
  ASSERT_TRUE(handler_ran);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("127.0.0.1 - - ["));
  EXPECT_TRUE(lines[0].ends_with("] \"PUT /p HTTP/1.1\" 201 5\n")) << lines[0];
}

TEST(RequestLogger, AFailingHandlerIsLoggedAs500AndTheFailureGoesOn) {
  std::vector<std::string> lines;
  Handler logged = RequestLogger([](Request&, Response&) { throw std::runtime_error("boom"); },
                                 [&](std::string_view line) { lines.emplace_back(line); });
  Request r = Make("127.0.0.1:9", "GET", "/p");
  Response res;
  EXPECT_THROW(logged(r, res), std::runtime_error);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("\"GET /p HTTP/1.1\" 500 0\n")) << lines[0];
}

}  // namespace
}  // namespace lib::http
