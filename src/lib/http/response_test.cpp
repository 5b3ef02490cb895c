#include "lib/http/response.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lib/http/redirect.h"
#include "lib/http/request.h"

namespace lib::http {
namespace {

TEST(Response, HeaderNamesIgnoreCase) {
  Response res;
  res.AddHeader("Set-Cookie", "a=1");
  res.AddHeader("set-cookie", "b=2");
  EXPECT_EQ(res.Header("SET-COOKIE"), "a=1");
  EXPECT_EQ(res.Headers().size(), 2u);
  res.SetHeader("SET-cookie", "c=3");
  ASSERT_EQ(res.Headers().size(), 1u);
  EXPECT_EQ(res.Header("Set-Cookie"), "c=3");
  EXPECT_EQ(res.Header("Missing"), "");
}

Request WithMethod(std::string method) {
  Request r;
  r.SetMethod(std::move(method));
  r.SetTarget("/teachers/add");
  return r;
}

TEST(Redirect, GetCarriesTheNote) {
  struct Case {
    int status;
    std::string_view target, body;
  };
  const Case cases[] = {
      {303, "/teachers/12", "<a href=\"/teachers/12\">See Other</a>.\n\n"},
      {307, "/login", "<a href=\"/login\">Temporary Redirect</a>.\n\n"},
      {301, "/a?x=1&y=\"<'>\"",
       "<a href=\"/a?x=1&amp;y=&#34;&lt;&#39;&gt;&#34;\">Moved Permanently</a>.\n\n"},
  };
  for (const Case& c : cases) {
    Response res;
    Redirect(res, WithMethod("GET"), c.target, c.status);
    EXPECT_EQ(res.Status(), c.status);
    EXPECT_EQ(res.Header("Location"), c.target);
    EXPECT_EQ(res.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(res.Body(), c.body);
  }
}

TEST(Redirect, OtherMethodsGetNoBody) {
  for (std::string method : {"POST", "DELETE", "HEAD"}) {
    Response res;
    Redirect(res, WithMethod(method), "/", 303);
    EXPECT_EQ(res.Status(), 303);
    EXPECT_EQ(res.Header("Location"), "/");
    EXPECT_EQ(res.Body(), "") << method;
  }
}

TEST(Redirect, LocationEscapesBytesBeyondAscii) {
  Response res;
  Redirect(res, WithMethod("POST"), "/classes/caff\xc3\xa8", 303);
  EXPECT_EQ(res.Header("Location"), "/classes/caff%c3%a8");
}

TEST(Response, WritingAfterASharedBodyLeavesTheSharedTextAlone) {
  auto cached = std::make_shared<const std::string>("body{}");
  Response res;
  res.SetSharedBody(cached);
  EXPECT_EQ(res.Body(), "body{}");
  res.Write("/* more */");
  EXPECT_EQ(res.Body(), "body{}/* more */");
  EXPECT_EQ(*cached, "body{}");
}

TEST(Response, AWrittenBufferIsTakenOverOnlyWhileTheBodyIsEmpty) {
  Response res;
  std::string page(1000, 'x');
  const char* bytes = page.data();
  res.Write(std::move(page));
  EXPECT_EQ(res.Body().data(), bytes);
  res.Write(std::string("y"));
  EXPECT_EQ(res.Body(), std::string(1000, 'x') + "y");

  auto cached = std::make_shared<const std::string>("a");
  Response shared;
  shared.SetSharedBody(cached);
  shared.Write(std::string("b"));
  EXPECT_EQ(shared.Body(), "ab");
  EXPECT_EQ(*cached, "a");
}

}  // namespace
}  // namespace lib::http
