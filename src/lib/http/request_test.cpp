#include "lib/http/request.h"

#include <gtest/gtest.h>

#include "lib/error.h"

namespace lib::http {
namespace {

TEST(RequestTarget, SplitsPathAndQuery) {
  struct Case {
    std::string_view target, path, query;
    bool has_query;
  };
  const Case cases[] = {
      {"/teachers", "/teachers", "", false},
      {"/teachers?reload_issues=true", "/teachers", "reload_issues=true", true},
      {"/a?", "/a", "", true},
      {"/a%20b/c%2Fd?x=%20", "/a b/c/d", "x=%20", true},
      {"//teachers", "//teachers", "", false},  // a path, not an authority
      {"/a|b[c]^", "/a|b[c]^", "", false},      // characters browsers leave unescaped
      {"http://example.com/x?y", "/x", "y", true},
      {"*", "*", "", false},
  };
  for (const Case& c : cases) {
    Request r;
    ASSERT_TRUE(r.SetTarget(std::string(c.target))) << c.target;
    EXPECT_EQ(r.Target(), c.target);
    EXPECT_EQ(r.Path(), c.path) << c.target;
    EXPECT_EQ(r.RawQuery(), c.query) << c.target;
    EXPECT_EQ(r.HasQuery(), c.has_query) << c.target;
  }
}

TEST(RequestTarget, BadTargetsAreRefused) {
  for (std::string_view t : {"/a%zz", "/a%4", "relative/path", "http://host/%zz"}) {
    Request r;
    r.SetTarget("/kept");
    EXPECT_FALSE(r.SetTarget(std::string(t))) << t;
    EXPECT_EQ(r.Path(), "/kept");
  }
}

Request Post(std::string target, std::string content_type, std::string body) {
  Request r;
  r.SetMethod("POST");
  EXPECT_TRUE(r.SetTarget(std::move(target)));
  if (!content_type.empty()) r.MutableHeaders().Add("content-type", content_type);
  r.SetBody(std::move(body));
  return r;
}

TEST(Request, HeadersIgnoreCase) {
  Request r = Post("/", "text/plain", "");
  EXPECT_EQ(r.Header("Content-Type"), "text/plain");
  EXPECT_EQ(r.ContentType(), "text/plain");
}

TEST(Request, FormBodyComesBeforeTheQuery) {
  Request r =
      Post("/login?username=stray&next=%2Fhome", "application/x-www-form-urlencoded; charset=UTF-8",
           "username=admin&password=p%40ss");
  EXPECT_EQ(r.FormValue("username"), "admin");
  EXPECT_EQ(r.FormValue("password"), "p@ss");
  EXPECT_EQ(r.FormValue("next"), "/home");
  EXPECT_EQ(r.FormValue("missing"), "");
  EXPECT_EQ(r.Query().Get("username"), "stray");
  EXPECT_EQ(r.PostForm().Size(), 2u);
}

TEST(Request, OnlyUrlEncodedBodiesAreForms) {
  Request multipart =
      Post("/login?username=q", "multipart/form-data; boundary=b",
           "--b\r\nContent-Disposition: form-data; name=username\r\n\r\nadmin\r\n--b--");
  EXPECT_TRUE(multipart.PostForm().Empty());
  EXPECT_EQ(multipart.FormValue("username"), "q");
  EXPECT_TRUE(Post("/", "", "a=1").PostForm().Empty());
}

TEST(Request, BadFormEncodingFailsPostFormButNotFormValue) {
  Request r = Post("/", "application/x-www-form-urlencoded", "a=1&b=%zz");
  EXPECT_THROW(r.PostForm(), lib::Error);
  EXPECT_EQ(r.FormValue("a"), "1");
  EXPECT_EQ(r.FormValue("b"), "");
}

TEST(Request, MultipartThroughTheRequest) {
  Request r =
      Post("/teachers/import", "multipart/form-data; boundary=\"b\"",
           "--b\r\nContent-Disposition: form-data; name=\"teachers_import\"; filename=\"t.csv\"\r\n"
           "\r\nNOME\r\n--b--\r\n");
  const FilePart* file = r.Multipart().File("teachers_import");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Read(), "NOME");
  EXPECT_EQ(&r.Multipart(), &r.Multipart());  // parsed once
  EXPECT_THROW(Post("/", "application/x-www-form-urlencoded", "a=1").Multipart(), lib::Error);
}

TEST(Request, VarsAndAttachedValues) {
  Request r;
  r.SetVars({{"id", "7"}});
  EXPECT_EQ(r.Var("id"), "7");
  EXPECT_EQ(r.Var("other"), "");
  EXPECT_EQ(r.Attached("user"), nullptr);
  r.Attach("user", std::string("token"));
  ASSERT_NE(r.Attached("user"), nullptr);
  EXPECT_EQ(std::any_cast<std::string>(*r.Attached("user")), "token");
}

}  // namespace
}  // namespace lib::http
