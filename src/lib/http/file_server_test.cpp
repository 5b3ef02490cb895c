/*
 * Runs the folder handler against a real tree on disk and compares status, type and body with what
 * the tree holds. SetUp builds the tree afresh before each test and makes the handler last, since
 * the folder is opened at that moment. The tests then go through Get, which calls the handler
 * directly with a request built in memory, so no socket or server takes part. The served folder
 * has symbolic links that stay inside it and links that lead out, to tell the two cases apart.
 */
#include "lib/http/file_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lib/http/response.h"

namespace lib::http {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// base/dist is served; base/secret.txt lies beside it and must stay out of reach.
class FileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    base = fs::temp_directory_path() / ("solvia-files-" + std::to_string(::getpid()));
    // A run that died before TearDown may have left a tree under the same id, and create_symlink
    // throws when the link already exists.
    fs::remove_all(base);
    const fs::path dist = base / "dist";
    WriteFile(dist / "index.html", "<h1>home</h1>");
    WriteFile(dist / "css/site.css", "body{}");
    WriteFile(dist / "js/app.js", "1");
    WriteFile(dist / "js/app.js.map", "{}");
    WriteFile(dist / "img/logo.PNG", "png");
    WriteFile(dist / "fonts/a.woff2", "w");
    WriteFile(dist / "docs/index.html", "<p>docs</p>");
    // Gives a folder that exists but has no index.html, for the "/empty/" case.
    WriteFile(dist / "empty/.keep", "");
    WriteFile(dist / "README", "plain");
    WriteFile(base / "secret.txt", "secret");
    fs::create_symlink(base / "secret.txt", dist / "escape.txt");
    // Through this link "/up/secret.txt" names a real, readable file, so a 404 for it shows that
    // the link was refused and not that the file was missing.
    fs::create_directory_symlink(base, dist / "up");
    fs::create_symlink(dist / "css/site.css", dist / "alias.css");
    // The root is passed with a trailing slash, so that spelling is covered as well.
    serve = FileServer(dist.string() + "/");
  }
  // remove_all deletes symbolic links themselves and does not follow them, so the link back to
  // base does no harm here.
  void TearDown() override { fs::remove_all(base); }

  Response Get(std::string target, std::string method = "GET") {
    Request req;
    req.SetMethod(std::move(method));
    // Targets such as "/%2e%2e/secret.txt" must be accepted here, so that the 404 a test sees
    // comes from the handler and not from a request that was never filled in.
    EXPECT_TRUE(req.SetTarget(std::move(target)));
    Response res;
    serve(req, res);
    return res;
  }

  fs::path base;
  Handler serve;
};

TEST_F(FileServerTest, ServesFilesWithTheirTypes) {
  struct Case {
    std::string_view target, type, body;
  };
  const Case cases[] = {
      {"/css/site.css", "text/css; charset=utf-8", "body{}"},
      {"/js/app.js", "text/javascript; charset=utf-8", "1"},
      {"/js/app.js.map", "application/json", "{}"},
      {"/img/logo.PNG", "image/png", "png"},
      {"/fonts/a.woff2", "font/woff2", "w"},
      {"/README", "application/octet-stream", "plain"},
      {"/alias.css", "text/css; charset=utf-8", "body{}"},  // a link that stays inside
  };
  for (const Case& c : cases) {
    Response res = Get(std::string(c.target));
    EXPECT_EQ(res.Status(), 200) << c.target;
    EXPECT_EQ(res.Header("Content-Type"), c.type) << c.target;
    EXPECT_EQ(res.Body(), c.body) << c.target;
    EXPECT_FALSE(res.Header("Last-Modified").empty());
  }
}

TEST_F(FileServerTest, AnyMethodGetsTheFile) {
  EXPECT_EQ(Get("/css/site.css", "DELETE").Body(), "body{}");
}

TEST_F(FileServerTest, FoldersAnswerThroughIndexHtml) {
  EXPECT_EQ(Get("/").Body(), "<h1>home</h1>");
  EXPECT_EQ(Get("/").Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(Get("/docs/").Body(), "<p>docs</p>");
  // Without the final slash a browser would resolve relative links in the page against "/" and not
  // "/docs/", hence the redirect; the query has to survive it.
  Response bare = Get("/docs?x=1");
  EXPECT_EQ(bare.Status(), 301);
  EXPECT_EQ(bare.Header("Location"), "/docs/?x=1");
}

TEST_F(FileServerTest, EverythingElseIs404) {
  for (std::string_view target :
       {"/missing.css", "/empty/", "/css/site.css/", "/teachers/", "/escape.txt", "/up/secret.txt",
        "/../secret.txt", "/%2e%2e/secret.txt", "/css/../../secret.txt", "/index.html%00.css"}) {
    Response res = Get(std::string(target));
    EXPECT_EQ(res.Status(), 404) << target;
    EXPECT_EQ(res.Body(), "404 page not found\n") << target;
    EXPECT_EQ(res.Header("Content-Type"), "text/plain; charset=utf-8") << target;
  }
}

TEST_F(FileServerTest, MissingRootIs404) {
  // Making a handler for a missing folder must not throw; the failure shows up as a 404 on the
  // request.
  serve = FileServer(base / "nowhere");
  EXPECT_EQ(Get("/index.html").Status(), 404);
}

TEST_F(FileServerTest, NotModifiedSinceTheCopyTheClientHas) {
  Response first = Get("/css/site.css");
  Request again;
  again.SetTarget("/css/site.css");
  // The date goes back exactly as it was received, so this is the equal case: the same second
  // counts as not modified.
  again.MutableHeaders().Add("If-Modified-Since", std::string(first.Header("Last-Modified")));
  Response res;
  serve(again, res);
  EXPECT_EQ(res.Status(), 304);
  EXPECT_EQ(res.Body(), "");
}

}  // namespace
}  // namespace lib::http
