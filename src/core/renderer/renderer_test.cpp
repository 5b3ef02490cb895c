// The renderer on real template folders.
#include "core/renderer/renderer.h"

#include <gtest/gtest.h>

#include <boost/describe.hpp>

#include <filesystem>
#include <fstream>
#include <thread>

#include "lib/error.h"

namespace renderer {

// Page data for the tests. BOOST_DESCRIBE_STRUCT below is what lets ValueOf find the members by
// name, so a template can write .Update, .SubmitUrl and .Name; a member left out of that list is
// out of a template's reach.
struct Form {
  bool Update = false;
  lib::tmpl::TrustedURL SubmitUrl;
  std::string Name;
};
BOOST_DESCRIBE_STRUCT(Form, (), (Update, SubmitUrl, Name))

namespace {

namespace fs = std::filesystem;

// The layout calls "title" and "content" but defines only a default title. A page may therefore
// leave the title out, while "content" has to come from the page file.
const char* kBase =
    "{{define \"base\"}}<html><title>{{template \"title\" .}}</title>"
    "<body>{{template \"content\" .}}</body></html>{{end}}"
    "{{define \"title\"}}solvia{{end}}";

// Gives each test a template folder of its own. The folder's name holds the process id and the
// test's name, so test processes running side by side do not share files.
class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("renderer_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers of an earlier run under the same name would otherwise be loaded as pages.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& rel, const std::string& text) {
    fs::path p = dir_ / rel;
    // Lets a test write "layout/base.tpl" without making the sub-folder first.
    fs::create_directories(p.parent_path());
    // The unnamed stream closes at the end of this statement, so the text is in the file before a
    // following Load reads it.
    std::ofstream(p) << text;
  }

  // Clearing first makes lines_ hold the entries of this load alone, which the log checks compare
  // as a whole.
  std::shared_ptr<HTMLRenderer> Load(std::int64_t log_level = 0) {
    lines_.clear();
    return NewHTMLRenderer(dir_.string() + "/", log_level,
                           [this](std::string_view line) { lines_.emplace_back(line); });
  }

  // The rendering's error, or empty; the response is checked to hold nothing on an error.
  static std::string RenderError(const Renderer& r, std::string_view layout, std::string_view name,
                                 const lib::tmpl::Value& data = {}) {
    lib::http::Response w;
    try {
      r.Render(w, layout, name, data);
    } catch (const lib::Error& e) {
      // A failed rendering must leave neither half a page nor a header behind, so that the caller
      // can still answer with an error of its own.
      EXPECT_TRUE(w.Body().empty());
      EXPECT_TRUE(w.Headers().empty());
      return e.what();
    }
    return "";
  }

  static std::string Page(const Renderer& r, std::string_view layout, std::string_view name,
                          const lib::tmpl::Value& data = {}) {
    lib::http::Response w;
    r.Render(w, layout, name, data);
    return w.Body();
  }

  fs::path dir_;
  std::vector<std::string> lines_;
};

TEST_F(Folder, MissingFolderGivesNoPages) {
  auto r = NewHTMLRenderer((dir_ / "nowhere").string(), 2, [](std::string_view) {});
  EXPECT_EQ(r->TemplatePath, (dir_ / "nowhere").string());
  EXPECT_EQ(RenderError(*r, "base", "classes"), "Template classes not found");
}

TEST_F(Folder, RendersPageInLayoutWithHeaders) {
  Write("layout/base.tpl", kBase);
  Write("classes_add_update.tpl",
        "{{define \"content\"}}<form action=\"{{.SubmitUrl}}\"><input value=\"{{.Name}}\">"
        "{{if .Update}}update{{else}}add{{end}}</form>{{end}}");
  auto r = Load();
  // The quotes and the tag in Name show the escaping inside an attribute: "1A" <b> has to arrive
  // as &#34;1A&#34; &lt;b&gt;, while the URL passes unchanged.
  Form form{true, {"/classes/7/update"}, "\"1A\" <b>"};
  lib::http::Response w;
  r->Render(w, "base", "classes_add_update", lib::tmpl::ValueOf(form));
  EXPECT_EQ(w.Body(),
            "<html><title>solvia</title><body><form action=\"/classes/7/update\">"
            "<input value=\"&#34;1A&#34; &lt;b&gt;\">update</form></body></html>");
  ASSERT_EQ(w.Headers().size(), 2u);
  EXPECT_EQ(w.Headers()[0].first, "Content-Type");
  EXPECT_EQ(w.Headers()[0].second, "text/html; charset=utf-8");
  EXPECT_EQ(w.Headers()[1].first, "Cache-Control");
  EXPECT_EQ(w.Headers()[1].second, "no-store");
  // Rendering sets the body and the headers but leaves the status at its initial 0.
  EXPECT_EQ(w.Status(), 0);

  EXPECT_EQ(RenderError(*r, "base", "nope"), "Template nope not found");
  // Here the page set exists but holds no template called "login", so the error comes from the
  // template set and not from the page lookup above.
  EXPECT_EQ(RenderError(*r, "login", "classes_add_update"), "template: \"login\" is undefined");
  // An int has no fields. Column 36 counts the bytes before .SubmitUrl: 20 for the define action,
  // 14 for the form tag up to its quote and 2 for the opening braces.
  EXPECT_EQ(RenderError(*r, "base", "classes_add_update", lib::tmpl::Value::Int(1)),
            "template: classes_add_update.tpl:1:36: executing \"content\" at <.SubmitUrl>: can't "
            "evaluate field SubmitUrl in type int");
}

TEST_F(Folder, WithoutLayoutsAPageHoldsOnlyItself) {
  Write("login.tpl", "{{define \"login\"}}<p>login</p>{{end}}");
  Write("teachers.tpl", "{{define \"content\"}}teachers{{end}}");
  auto r = Load();
  EXPECT_EQ(Page(*r, "login", "login"), "<p>login</p>");
  // teachers.tpl defines only "content", and with no layout file nothing in its set defines
  // "base".
  EXPECT_EQ(RenderError(*r, "base", "teachers"), "template: \"base\" is undefined");
}

// x.html.tpl and x.tpl (in lexical order) share the set of key x: the layouts, x.html.tpl, the
// layouts again, x.tpl. So the layout's title comes back over the one of x.html.tpl.
TEST_F(Folder, FilesOfOneKeyShareASet) {
  Write("layout/base.tpl", kBase);
  Write("x.html.tpl",
        "{{define \"title\"}}x.html title{{end}}{{define \"content\"}}x.html{{end}}"
        "{{define \"more\"}}more{{end}}");
  Write("x.tpl", "{{define \"content\"}}x {{template \"more\"}}{{end}}");
  Write("a.b.c.tpl", "{{define \"content\"}}abc{{end}}");
  auto r = Load(1);
  // One entry for each page file, not for each page set: x.html.tpl and x.tpl are logged
  // separately although they end up in the same set.
  EXPECT_EQ(lines_.size(), 3u);
  // "content" comes from x.tpl, which is parsed last, while "more" survives from x.html.tpl
  // because no later file defines it again.
  EXPECT_EQ(Page(*r, "base", "x"), "<html><title>solvia</title><body>x more</body></html>");
  EXPECT_EQ(Page(*r, "base", "a.b"), "<html><title>solvia</title><body>abc</body></html>");
  EXPECT_EQ(RenderError(*r, "base", "x.html"), "Template x.html not found");
  EXPECT_EQ(PageKey("teachers.tpl"), "teachers");
  EXPECT_EQ(PageKey("teachers.html.tpl"), "teachers");
  EXPECT_EQ(PageKey("a.b.c.tpl"), "a.b");
}

TEST_F(Folder, OnlyPagesAndLayoutsAreLoaded) {
  Write("layout/base.tpl", kBase);
  Write("other/y.tpl", "{{define \"content\"}}y{{end}}");
  // The text would not parse as a template, so a load that succeeds proves that the file was left
  // alone.
  Write("notes.txt", "{{");
  // A folder whose own name ends in .tpl must not be taken for a page file, nor the file inside it
  // for a page.
  Write("dir.tpl/z.tpl", "z");
  Write("dashboard.tpl", "{{define \"content\"}}dashboard{{end}}");
  // Written after the dashboard but expected first in the log, which shows that the order comes
  // from the names.
  Write("classes.tpl", "{{define \"content\"}}classes{{end}}");
  auto r = Load(2);
  // Load passes the folder with a slash at its end, yet the logged path has a single slash before
  // the file name.
  std::string dir = fs::path(dir_).lexically_normal().string();
  EXPECT_EQ(lines_, (std::vector<std::string>{"Load " + dir + "/classes.tpl template",
                                              "Load " + dir + "/dashboard.tpl template"}));
  EXPECT_EQ(RenderError(*r, "base", "y"), "Template y not found");
  EXPECT_EQ(RenderError(*r, "base", "base"), "Template base not found");
  EXPECT_EQ(Page(*r, "base", "classes"), "<html><title>solvia</title><body>classes</body></html>");

  Load(0);
  EXPECT_TRUE(lines_.empty());
  Load(-1);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(Folder, FaultyFilesStopLoading) {
  Write("layout/base.tpl", kBase);
  // The first {{end} lacks a brace and stands on the second line, hence the line number 2 in the
  // error.
  Write("bad.tpl", "{{define \"content\"}}\n{{if .X}}{{end}{{end}}");
  try {
    Load();
    ADD_FAILURE() << "loaded a template that does not parse";
  } catch (const lib::Error& e) {
    EXPECT_STREQ(e.what(), "template: bad.tpl:2: bad character U+007D '}'");
  }
  // The unparsable page has to go, or it would fail the next load in place of the layout under
  // test.
  fs::remove(dir_ / "bad.tpl");
  Write("page.tpl", "{{define \"content\"}}page{{end}}");
  // The closing quote stands inside the if. With .X true the text after it is back in the tag,
  // with .X false it is still in the attribute value, so no single way of escaping fits what
  // follows. No page calls this layout, yet it stops the load.
  Write("layout/broken.tpl", "<a title=\"{{if .X}}\"{{end}}>");
  try {
    Load();
    ADD_FAILURE() << "loaded a template the escaper cannot follow";
  } catch (const lib::Error& e) {
    EXPECT_STREQ(e.what(),
                 "template: broken.tpl:1: {{if}} branches end in different contexts: {tag}, "
                 "{attribute value, in a double-quoted attribute}");
  }
}

TEST_F(Folder, PackageRenderNeedsARenderer) {
  // The current renderer is shared by the whole process, so the test removes it at the start and
  // again at the end.
  Use(nullptr);
  lib::http::Response w;
  try {
    Render(w, "base", "classes");
    ADD_FAILURE();
  } catch (const lib::Error& e) {
    EXPECT_STREQ(e.what(),
                 "You should set a renderer with Use() first if you want to use Renderer() "
                 "package function.");
  }
  EXPECT_TRUE(w.Body().empty());

  Write("layout/base.tpl", kBase);
  Write("school_update.tpl", "{{define \"content\"}}{{.Name}}{{end}}");
  Use(Load());
  Form form;
  form.Name = "Liceo";
  // Passing the struct itself picks the template overload, which wraps it with ValueOf. The
  // response can be used again because the failed call wrote nothing to it.
  Render(w, "base", "school_update", form);
  EXPECT_EQ(w.Body(), "<html><title>solvia</title><body>Liceo</body></html>");
  Use(nullptr);
}

// Compares 8 times 300 renderings with one made beforehand on a single thread. The names contain <
// and >, so the escaping runs in every thread too.
TEST_F(Folder, ManyThreadsRenderAtOnce) {
  Write("layout/base.tpl", kBase);
  Write("teachers.tpl", "{{define \"content\"}}{{range .}}<li>{{.}}</li>{{end}}{{end}}");
  auto r = Load();
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) names.push_back("teacher <" + std::to_string(i) + ">");
  std::string want = Page(*r, "base", "teachers", lib::tmpl::ValueOf(names));
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 300; ++i)
        if (Page(*r, "base", "teachers", lib::tmpl::ValueOf(names)) != want) ++wrong;
    });
  }
  // The threads use r, names, want and wrong by reference, so all must have ended before the count
  // is read and the locals go.
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace renderer
