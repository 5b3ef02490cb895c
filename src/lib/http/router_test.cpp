/*
 * Checks which handler a Router picks for a request and what it answers when no route fits or the
 * path is not clean. Requests are built in memory and handed straight to the router, so no socket
 * takes part. The handlers write their name and variables into the reply, and that text is
 * compared with the route expected to run. One fixture holds overlapping routes whose order of
 * registration decides the results; the remaining tests build small routers of their own.
 */
#include "lib/http/router.h"

#include <gtest/gtest.h>

#include <any>
#include <stdexcept>
#include <string>

namespace lib::http {
namespace {

Request MakeRequest(std::string method, std::string target) {
  Request r;
  r.SetMethod(std::move(method));
  // A target that does not parse is reported here, but the test goes on with the request as it
  // stands.
  EXPECT_TRUE(r.SetTarget(std::move(target)));
  return r;
}

// Each route writes its name and the variables it got, so a test sees which one ran.
Handler Named(std::string name) {
  // The name is captured by value because the handler is called long after Named has returned.
  return [name](Request& req, Response& res) {
    res.Write(name);
    for (const auto& [k, v] : req.Vars()) res.Write(" " + k + "=" + v);
  };
}

class RouterTest : public ::testing::Test {
 protected:
  RouterTest() {
    router.Handle("/", Named("dashboard"));
    router.Handle("/teachers", Named("list"));
    router.Handle("/teachers/add", Named("add"), {"GET", "POST"});
    router.Handle("/teachers/{id}/delete", Named("delete"), {"DELETE"});
    router.Handle("/teachers/{id}", Named("show"), {"GET"});
    router.Handle("/teachers/import", Named("import"), {"POST"});
    router.Handle("/teachers/{id}/subjects/{subject_id}/delete", Named("unlink"), {"DELETE"});
    // Must stay last: every path here starts with "/" and no methods are listed, so registered
    // earlier it would take the requests meant for the routes after it.
    router.HandlePrefix("/", Named("static"));
  }

  std::string Serve(std::string method, std::string target) {
    // Each call has its own request and response, so nothing carries over from one case to the
    // next. Only the body comes back; the status is not looked at.
    Request req = MakeRequest(std::move(method), std::move(target));
    Response res;
    router(req, res);
    return res.Body();
  }

  Router router;
};

TEST_F(RouterTest, FirstMatchingRouteWins) {
  struct Case {
    std::string_view method, target, ran;
  };
  // Take /teachers/import: a GET passes the add route (another literal) and the longer delete
  // route, then stops at {id}, registered before import. A POST skips {id}, which lists only GET,
  // and so reaches import. OPTIONS reaches the dashboard because that route lists no methods.
  const Case cases[] = {
      {"GET", "/", "dashboard"},
      {"OPTIONS", "/", "dashboard"},
      {"POST", "/teachers", "list"},
      {"GET", "/teachers/add", "add"},  // before the {id} route
      {"GET", "/teachers/12", "show id=12"},
      {"GET", "/teachers/import", "show id=import"},  // the show route comes first
      {"POST", "/teachers/import", "import"},
      {"DELETE", "/teachers/7/delete", "delete id=7"},
      {"DELETE", "/teachers/7/subjects/3/delete", "unlink id=7 subject_id=3"},
      {"GET", "/teachers/a%20b", "show id=a b"},  // variables see the decoded path
      {"GET", "/teachers/7?x=1", "show id=7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Serve(std::string(c.method), std::string(c.target)), c.ran)
        << c.method << " " << c.target;
  }
}

TEST_F(RouterTest, UnmatchedPathsAndMethodsFallThroughToThePrefixRoute) {
  struct Case {
    std::string_view method, target;
  };
  // A path that matches with the wrong method is no answer in itself: the search goes on to later
  // routes, here as far as the prefix route.
  const Case cases[] = {
      {"DELETE", "/teachers/add"},    // method not listed
      {"GET", "/teachers/7/delete"},  // method not listed
      {"PUT", "/teachers/7"},         // method not listed
      {"GET", "/teachers/"},          // no trailing "/" tolerated
      {"GET", "/teachers/7/"},        // nor on a variable
      {"GET", "/teachers/7/extra"},   // the whole path must match
      {"GET", "/teacher"},            // literals match whole segments
      {"GET", "/teachersx"},         {"GET", "/css/site.css"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Serve(std::string(c.method), std::string(c.target)), "static")
        << c.method << " " << c.target;
  }
}

TEST_F(RouterTest, MethodsCompareExactly) {
  EXPECT_EQ(Serve("get", "/teachers/12"), "static");
}

TEST(Router, NoRouteGives404) {
  Router router;
  router.Handle("/a", Named("a"));
  Request req = MakeRequest("GET", "/b");
  Response res;
  router(req, res);
  EXPECT_EQ(res.Status(), 404);
  EXPECT_EQ(res.Body(), "404 page not found\n");
  EXPECT_EQ(res.Header("Content-Type"), "text/plain; charset=utf-8");
}

TEST(Router, PrefixRouteIsATextPrefix) {
  Router router;
  // The final slash belongs to the prefix: "/static" is one character short of it, hence the 404.
  // A status of 0 means that the handler ran and set none.
  router.HandlePrefix("/static/", Named("static"), {"GET"});
  for (auto [target, status] :
       {std::pair{"/static/a/b.css", 0}, {"/static/", 0}, {"/static", 404}}) {
    Request req = MakeRequest("GET", target);
    Response res;
    router(req, res);
    EXPECT_EQ(res.Status(), status) << target;
  }
}

TEST(Router, UncleanPathIsRedirectedWithItsQuery) {
  struct Case {
    std::string_view target, location;
  };
  // Dot segments go while the kept part stays encoded: "/a%20b/../c%20d" loses its first segment
  // and keeps "%20" in the second. The query is carried over untouched, even when it is only a
  // bare "?".
  const Case cases[] = {
      {"//teachers", "/teachers"},
      {"/teachers/./5/", "/teachers/5/"},
      {"/a/../teachers?x=1&y=%20", "/teachers?x=1&y=%20"},
      {"/a%20b/../c%20d", "/c%20d"},
      {"/x/..?", "/?"},
      {"http://host", "/"},  // empty path
  };
  bool ran = false;
  Router router;
  // This route would match every cleaned path, so the flag staying false shows that the redirect
  // comes before any handler.
  router.HandlePrefix("/", [&](Request&, Response&) { ran = true; });
  for (const Case& c : cases) {
    Request req = MakeRequest("POST", std::string(c.target));
    Response res;
    router(req, res);
    EXPECT_EQ(res.Status(), 301) << c.target;
    EXPECT_EQ(res.Header("Location"), c.location) << c.target;
    EXPECT_EQ(res.Body(), "") << c.target;
  }
  EXPECT_FALSE(ran);
}

// The gate and the handler see the same request: what Admit found (the route, its variables,
// what the guard attached) is used as it is, even where matching again would choose otherwise.
TEST(Router, AnAdmittedRequestIsRoutedOnceAndKeepsWhatTheGuardFound) {
  // Counts the guard's calls: it must still be 1 after the request has been both admitted and
  // routed.
  int guarded = 0;
  Router router;
  router.Handle("/upload/{id}",
                [](Request& req, Response& res) {
                  const std::any* user = req.Attached("user");
                  res.Write("upload " + std::string(req.Var("id")) + " by " +
                            (user ? std::any_cast<std::string>(*user) : "nobody"));
                },
                {"POST"},
                {.guard =
                     [&](Request& head, Response&) {
                       ++guarded;
                       head.Attach("user", std::string("ada"));
                       return true;
                     },
                 .max_body_bytes = 0,
                 .quick = false});
  router.HandlePrefix("/", Named("static"));

  Request req = MakeRequest("POST", "/upload/7");
  req.MutableHeaders().Add("Content-Length", "3");
  Response refusal;
  EXPECT_TRUE(router.Admit(req, refusal).admitted);
  EXPECT_TRUE(req.SetTarget("/elsewhere"));  // would now fall to the prefix route
  Response res;
  router(req, res);
  EXPECT_EQ(res.Body(), "upload 7 by ada");
  EXPECT_EQ(guarded, 1);

  // Another router's admission is no answer for this one: it matches for itself.
  Router other;
  other.HandlePrefix("/", Named("other"));
  Response other_res;
  other(req, other_res);
  EXPECT_EQ(other_res.Body(), "other");
}

TEST(Router, MalformedPatternsAreRefused) {
  Router router;
  // In turn: no leading slash, a brace never closed, a variable without a name, and a variable
  // that does not fill its whole segment.
  for (std::string_view p : {"teachers", "/teachers/{id", "/teachers/{}", "/a/x{id}"}) {
    EXPECT_THROW(router.Handle(p, Named("x")), std::invalid_argument) << p;
  }
}

}  // namespace
}  // namespace lib::http
