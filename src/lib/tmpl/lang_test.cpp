// The template language, form by form: each table is one area of the language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "lib/tmpl/testing/testdata.h"

namespace tmpltest {
namespace {

// Times print in the local zone; the tests fix it.
const bool kUTC = [] {
  // The last argument makes setenv replace a TZ already in the environment, so the machine's own
  // zone cannot reach the expected times. The initialiser of a namespace-scope constant runs this
  // before the test cases start.
  setenv("TZ", "UTC", 1);
  // The C library reads TZ again here. Rows that print a whole record, such as {{index .Teachers
  // 0}}, expect "1970-01-01 00:00:00 +0000" and would differ by the offset in another zone.
  tzset();
  return true;
}();

using lib::tmpl::Value;
using lib::tmpl::ValueOf;

// One row of a table: a template's source and the exact text it must give. In the fixture's tables
// want is the rendered output; in the Errors tests it is the whole error message.
struct Case {
  const char* text;
  const char* want;
};

// GoogleTest builds a new fixture object for each TEST_F, so each test starts from its own page,
// while all the rows of one Check call share it.
class Lang : public ::testing::Test {
 protected:
  // Renders each row against the same page and compares the outcome, output or error, as one
  // string. A row that throws is therefore reported like any other mismatch and the rows after it
  // still run.
  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      std::string got;
      try {
        got = Render(c.text, ValueOf(page_));
      } catch (const lib::Error& e) {
        // The prefix keeps a thrown message from being mistaken for rendered output with the same
        // words.
        got = std::string("ERROR: ") + e.what();
      }
      // EXPECT, not ASSERT: a failing row must not hide the ones below it. The template is added
      // to the message because all the rows share this one line.
      EXPECT_EQ(got, c.want) << "template: " << c.text;
    }
  }
  // The figures in the tables (N is 3, four teachers, Counts of a, b and c) come from MakePage, so
  // a change there changes expected texts throughout the fixture's tests.
  Page page_ = MakePage();
};

// Values pass through the HTML escaper and literal text does not, so <b> survives in the first row
// but becomes &lt;b&gt; in the second. The $x rows fix the scoping: := inside an if makes a second
// variable, so 2 prints inside and the outer 1 after it ("21"), whereas = changes the outer one
// and leaves 2.
TEST_F(Lang, Actions) {
  Check({
      {"plain <b>text</b>", "plain <b>text</b>"},
      {"{{.Text}}", "Tom &amp; &#34;Jerry&#34; &lt;b&gt;"},
      {"a{{/* a comment */}}b", "ab"},
      {"a {{- /* trimmed comment */ -}} b", "ab"},
      {"{{\"tab\\t\\x41\\u00e9\\\\\\\"\"}}", "tab\tAé\\&#34;"},
      {"{{`raw \\n text`}}", "raw \\n text"},
      {"{{42}} {{-3}} {{0x1F}} {{1.5}} {{'a'}} {{true}} {{false}} {{1e6}} {{0.0001}}",
       "42 -3 31 1.5 97 true false 1e+06 0.0001"},
      {"{{.N}} {{.ID}} {{.Update}}", "3 3 true"},
      {"{{$.N}} {{.Boss.Name}} {{.Boss.Surname}} {{.Boss.ID}}", "3 Ada Lovelace 9"},
      {"{{(.Boss).Hours}} {{$.Boss.Hours}}", "18 18"},
      {"{{$x := .N}}{{$x}}", "3"},
      {"{{$x := 1}}{{$x = 2}}{{$x}}", "2"},
      {"{{$x := 1}}{{if true}}{{$x := 2}}{{$x}}{{end}}{{$x}}", "21"},
      {"{{$x := 1}}{{if true}}{{$x = 2}}{{end}}{{$x}}", "2"},
      {"{{.Counts.a}} [{{.Counts.missing}}]", "1 [0]"},
      {"{{.Boss.HasClass \"1A\"}} {{.Boss.HasClass \"1a\"}}", "true false"},
      {"{{\"1A\" | .Boss.HasClass}}", "true"},
      {"{{.Boss.Initials}}", "AL"},
      {"{{.Boss.IsCoordinatorInClass \"1A\"}}", "false"},
      {"{{range .Boss.GetSubjectsByClassID 7}}{{.Name}};{{end}}", "Maths;Art;"},
      {"{{len (.Boss.GetSubjectsByClassID 7)}} {{len (.Boss.GetSubjectsByClassID 8)}}", "2 0"},
      // A method's result outlives the range that read it.
      {"{{$s := 0}}{{range .Boss.GetSubjectsByClassID 7}}{{$s = .}}{{end}}{{$s.Name}}", "Art"},
      {"{{.Nobody}}|{{.Absent}}|{{print nil}}", "|map[]|&lt;nil&gt;"},
      {"{{.SubmitUrl}}", "/classes/7/update"},
      {"{{index .Teachers 0}}",
       "{{1 1970-01-01 00:00:00 +0000 &lt;nil&gt;} {A Rossi} [] [] 0 false}"},
  });
}

// A piped value becomes the last argument of the next command: 3 goes into "%d items", and "3
// items" then into "[%s]", giving "[3 items]". print puts a space only between two neighbours that
// are both not strings, hence "1 2ab3", while println separates all its arguments. Lengths are of
// the unescaped text in bytes, so len .Text is 17, and indexing a string gives a byte: 98 for the
// b of "abc".
TEST_F(Lang, PipelinesAndFunctions) {
  Check({
      {"{{.Text | printf \"%q\"}}", "&#34;Tom &amp; \\&#34;Jerry\\&#34; &lt;b&gt;&#34;"},
      {"{{printf \"%d-%s-%v-%x-%X-%t-%%\" 5 \"a\" 1.5 255 \"hi\" true}}", "5-a-1.5-ff-6869-true-%"},
      {"{{printf \"[%5d|%-5s|%05d|%.2f|%+d|%q|%c]\" 42 \"ab\" 7 3.14159 3 'x' 65}}",
       "[   42|ab   |00007|3.14|+3|&#39;x&#39;|A]"},
      {"{{printf \"%v %v\" .Boss.Classes .Selected}}",
       "[{{7 1970-01-01 00:00:00 +0000 &lt;nil&gt;} 1A 0 []}] map[3:selected]"},
      {"{{printf \"%d\" \"x\"}}|{{printf \"%d %d\" 1}}|{{printf \"%d\" 1 2}}",
       "%!d(string=x)|1 %!d(MISSING)|1%!(EXTRA int=2)"},
      {"{{print 1 2 \"a\" \"b\" 3}}|{{println 1 \"a\"}}", "1 2ab3|1 a\n"},
      {"{{and 1 0 2}} {{and 1 2}} {{or 0 \"\" \"x\"}} [{{or 0 \"\"}}]", "0 2 x []"},
      // and and or stop at the deciding argument, so the index out of range never runs.
      {"{{or 1 (index .Teachers 99)}} {{and 0 (index .Teachers 99)}}", "1 0"},
      {"{{not 0}} {{not .Text}} {{not .Empty}} {{not .Nobody}}", "true false true true"},
      {"{{len .Text}} {{len .Teachers}} {{len .Selected}} {{len .Absent}} {{len .Counts}}",
       "17 4 1 0 3"},
      {"[{{index .Selected 3}}] [{{index .Selected 4}}] [{{index .Absent 3}}] [{{index .Selected "
       ".ID}}]",
       "[selected] [] [] [selected]"},
      {"{{(index .Teachers 1).Surname}} {{index .Counts \"c\"}} {{index \"abc\" 1}}",
       "Bianchi 3 98"},
      {"{{slice .Text 0 3}}|{{slice \"abcdef\" 2}}|{{len (slice .Teachers 1 3)}}", "Tom|cdef|2"},
      {"{{eq .N 3}} {{eq .ID 3}} {{eq \"a\" \"b\" \"a\"}} {{ne 1 2}} {{eq .Nobody nil}}",
       "true true true true true"},
      {"{{lt 1 2}} {{le 2 2}} {{gt \"b\" \"a\"}} {{ge 1 2}} {{lt -1 .ID}} {{gt .ID -1}}",
       "true true true false true true"},
      {"{{html \"<a>\"}}|{{js \"it's <b>\"}}|{{urlquery \"a b&c\"}}",
       "&lt;a&gt;|it\\&#39;s \\u003Cb\\u003E|a+b%26c"},
      {"{{.Text | html}}", "Tom &amp; &#34;Jerry&#34; &lt;b&gt;"},
      {"{{if (eq .N 3)}}three{{end}}", "three"},
      {"{{.N | printf \"%d items\" | printf \"[%s]\"}}", "[3 items]"},
  });
}

// Maps are walked in key order, which makes their rows repeatable: breaking at key b leaves just
// the 1 of key a. In the continue and break row, A prints, B is skipped, C prints and D ends the
// loop, so "AC". Inside a called template both dot and $ are the argument of the call, and a call
// without one has nil there, which prints as nothing: "[3][]".
TEST_F(Lang, ControlStructures) {
  Check({
      {"{{if eq .N 1}}a{{else if eq .N 3}}b{{else}}c{{end}}", "b"},
      {"{{if .Empty}}a{{else}}b{{end}}{{if .Counts}}c{{end}}", "bc"},
      {"{{with .Boss}}{{.Name}}{{end}}{{with .Nobody}}x{{else}}none{{end}}", "Adanone"},
      {"{{with 0}}x{{else with \"y\"}}{{.}}{{else}}z{{end}}", "y"},
      {"{{with $x := .N}}{{$x}}{{.}}{{end}}", "33"},
      {"{{range .Teachers}}{{.Name}},{{end}}", "A,B,C,D,"},
      {"{{range .Empty}}x{{else}}none{{end}}{{range .Nobody}}x{{else}}nil{{end}}", "nonenil"},
      {"{{range $i, $t := .Teachers}}{{$i}}={{$t.Surname}} {{end}}",
       "0=Rossi 1=Bianchi 2=Verdi 3=Neri "},
      {"{{range $t := .Teachers}}{{$t.ID}}{{end}}", "1234"},
      {"{{range $k, $v := .Counts}}{{$k}}:{{$v}} {{end}}", "a:1 b:2 c:3 "},
      {"{{range .Selected}}{{.}}{{end}}", "selected"},
      {"{{range .Teachers}}{{if eq .Name \"B\"}}{{continue}}{{end}}{{if eq .Name "
       "\"D\"}}{{break}}{{end}}{{.Name}}{{end}}",
       "AC"},
      {"{{range $k, $v := .Counts}}{{if eq $k \"b\"}}{{break}}{{end}}{{$v}}{{end}}", "1"},
      {"{{range .Teachers}}{{$.N}}{{end}}", "3333"},
      {"{{range .Teachers}}{{$n := .Name}}{{$n}}{{end}}", "ABCD"},
      {"{{define \"t\"}}[{{.}}]{{end}}{{template \"t\" .N}}{{template \"t\"}}", "[3][]"},
      {"{{define \"t\"}}{{$.Name}}{{end}}{{template \"t\" .Boss}}", "Ada"},
      {"{{block \"b\" .N}}default {{.}}{{end}}", "default 3"},
  });
}

// A trim marker needs white space between the minus and what follows, so {{-3}} is a negative
// number and {{- 3 -}} a trimmed 3. Trimming takes line breaks too. In the list row the break
// before {{- range}} goes but the one after it is part of the body, so each item brings its own
// line break and indent.
TEST_F(Lang, WhitespaceTrimming) {
  Check({
      {"a  {{- .N}}", "a3"},
      {"{{.N -}}  \n b", "3b"},
      {"a \t\r\n{{- .N -}}\r\n\t b", "a3b"},
      {"{{-3}}", "-3"},
      {"{{- 3 -}}", "3"},
      {"x {{- /* c */ -}} y", "xy"},
      {"<ul>\n  {{- range .Teachers}}\n  <li>{{.Name}}</li>\n  {{- end}}\n</ul>",
       "<ul>\n  <li>A</li>\n  <li>B</li>\n  <li>C</li>\n  <li>D</li>\n</ul>"},
      {"a {{/* kept */}} b", "a  b"},
  });
}

// Sets of several files: the later non-empty definition wins, an empty one never does.
// Data nested as deep as it likes, for templates that call themselves.
struct Nest {
  // A vector of the type being defined is allowed as a member, since the struct is complete before
  // any member of the vector is used. The field's name is the one the template spells as .In.
  std::vector<Nest> In;
};
// The first list names base classes, none here, and the second the members. The macro must stand
// in the namespace of the struct, and a new field has to be added to the list to be described.
BOOST_DESCRIBE_STRUCT(Nest, (), (In))

// Only calls count towards the depth limit: a template that recurses over data nested 500 deep
// runs a structure and a call per level.
TEST(Definitions, RecursionCountsCallsOnly) {
  // Counted with the root there are 501 nodes in a single chain, and the last has an empty In,
  // which ends the recursion.
  Nest root;
  Nest* at = &root;
  // Each vector receives exactly one element, so none grows again after at points into it and the
  // pointer stays valid.
  for (int i = 0; i < 500; ++i) at = &at->In.emplace_back();
  // With a range, an if and a call per level, counting all three would reach 1500 and pass the
  // limit of 1000 that the Execute errors show. The calls alone come to 501: the first one and one
  // for each nested level.
  const char* text =
      "{{define \"n\"}}{{range .In}}{{if true}}<i>{{template \"n\" .}}</i>{{end}}{{end}}"
      "{{end}}{{template \"n\" .}}";
  std::string want;
  for (int i = 0; i < 500; ++i) want += "<i>";
  // All the closing tags come after all the opening ones, because each level prints its </i> only
  // when the call inside it has returned.
  for (int i = 0; i < 500; ++i) want += "</i>";
  EXPECT_EQ(Render(text, ValueOf(root)), want);
}

TEST(Definitions, ReplacementRule) {
  using lib::tmpl::File;
  using lib::tmpl::Parse;
  using lib::tmpl::Set;
  // The layout brings both the frame and a default for "content". The frame calls it by name, so
  // which text appears depends on the definition that is in force in the finished set.
  auto layout = Parse("base.tpl",
                      "{{define \"base\"}}<b>{{template \"content\" .}}</b>{{end}}"
                      "{{define \"content\"}}default{{end}}");
  // Builds a set from the files in the order given, which is what these cases vary, and runs one
  // template with 5 as its dot. That is where the 5 in "page 5" comes from.
  auto run = [](std::vector<std::shared_ptr<const File>> files, std::string_view name) {
    auto set = Set::Build(files);
    std::string out;
    set->Execute(out, name, Value::Int(5));
    return out;
  };
  // The text outside the define belongs to the template named after the file, "page.tpl", and does
  // not show when "base" runs.
  auto page = Parse("page.tpl", "page text {{define \"content\"}}page {{.}}{{end}}");
  // A body of spaces and a line break counts as empty, just as one with nothing in it would.
  auto empty = Parse("empty.tpl", "{{define \"content\"}}  \n {{end}}");
  // A block both defines "content" and calls it on the spot, so its body is a default that a later
  // file can replace.
  auto block = Parse("block.tpl", "{{define \"base\"}}{{block \"content\" .}}block{{end}}{{end}}");
  EXPECT_EQ(run({layout, page}, "base"), "<b>page 5</b>");
  // The same two files in the other order: the layout is now the later one, so its default wins
  // over the page.
  EXPECT_EQ(run({page, layout}, "base"), "<b>default</b>");
  EXPECT_EQ(run({layout, empty}, "base"), "<b>default</b>");
  // The empty definition comes last, yet it neither replaces the page's nor brings the layout's
  // default back.
  EXPECT_EQ(run({layout, page, empty}, "base"), "<b>page 5</b>");
  // A define prints nothing where it stands, so only the text before it is left, with its trailing
  // space.
  EXPECT_EQ(run({layout, page}, "page.tpl"), "page text ");
  EXPECT_EQ(run({block}, "base"), "block");
  // There is no <b> here, since block.tpl has its own "base" without one; only the content inside
  // it was replaced.
  EXPECT_EQ(run({block, page}, "base"), "page 5");
  // The same files parsed again into the set: the layout's definitions come back on top.
  EXPECT_EQ(run({layout, page, layout}, "base"), "<b>default</b>");

  auto set = Set::Build(std::vector<std::shared_ptr<const File>>{layout});
  std::string out;
  EXPECT_TRUE(set->Has("base"));
  EXPECT_FALSE(set->Has("nope"));
  try {
    // An unknown name is an error of the run, not of the build. The message carries no file or
    // line, as no template was found to place it in.
    set->Execute(out, "nope", Value());
    // Reached only when nothing was thrown. Without it the test would pass silently in that case.
    ADD_FAILURE() << "executed an unknown template";
  } catch (const lib::Error& e) {
    EXPECT_STREQ(e.what(), "template: \"nope\" is undefined");
  }
}

TEST(Errors, Parse) {
  const Case cases[] = {
      {"{{.N", "template: t.tpl:1: unclosed action"},
      {"line 1\n{{if .N}}", "template: t.tpl:2: unexpected EOF"},
      {"{{end}}", "template: t.tpl:1: unexpected {{end}}"},
      {"{{else}}", "template: t.tpl:1: unexpected {{else}}"},
      {"{{foo}}", "template: t.tpl:1: function \"foo\" not defined"},
      {"{{$x}}", "template: t.tpl:1: undefined variable \"$x\""},
      {"{{if true}}{{$x := 1}}{{end}}{{$x}}", "template: t.tpl:1: undefined variable \"$x\""},
      {"{{$x = 1}}", "template: t.tpl:1: undefined variable \"$x\""},
      {"{{break}}", "template: t.tpl:1: {{break}} outside {{range}}"},
      {"{{\"abc}}", "template: t.tpl:1: unterminated quoted string"},
      {"{{`abc}}", "template: t.tpl:1: unterminated raw quoted string"},
      {"a\n{{/* x }}", "template: t.tpl:2: unclosed comment"},
      {"{{/* x */ }}", "template: t.tpl:1: comment ends before closing delimiter"},
      {"{{.N | 3}}", "template: t.tpl:1: non executable command in pipeline stage 2"},
      {"{{3x}}", "template: t.tpl:1: bad number syntax: \"3x\""},
      {"{{(1}}", "template: t.tpl:1: unclosed left paren"},
      {"{{)}}", "template: t.tpl:1: unexpected right paren"},
      {"{{.N #}}", "template: t.tpl:1: unrecognized character in action: U+0023 '#'"},
      {"{{}}", "template: t.tpl:1: missing value for command"},
      {"{{if}}{{end}}", "template: t.tpl:1: missing value for if"},
      {"{{template .N}}", "template: t.tpl:1: unexpected \".N\" in template clause"},
      {"{{if true}}{{define \"x\"}}{{end}}{{end}}",
       "template: t.tpl:1: unexpected <define> in command"},
      {"{{define \"x\"}}a{{end}}{{define \"x\"}}b{{end}}",
       "template: t.tpl:1: template: multiple definition of template \"x\""},
      {"{{\"a\".X}}", "template: t.tpl:1: unexpected . after term \"\\\"a\\\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(RenderError(c.text), c.want) << c.text;
}

// Execution errors add a column, counted in bytes from 0: in "{{.Nope}}" the field follows two
// braces, so 1:2, and after a two-space indent it is 4. A fault inside a called template names
// that template and its own place, not the caller's. Long expressions are cut after 20 bytes, as
// in ".Boss.HasClassesAndS...".
TEST(Errors, Execute) {
  Page page = MakePage();
  Value data = ValueOf(page);
  const Case cases[] = {
      {"{{.Nope}}",
       "template: t.tpl:1:2: executing \"t.tpl\" at <.Nope>: can't evaluate field Nope in type "
       "tmpltest.Page"},
      {"x\n  {{.Boss.Nope}}",
       "template: t.tpl:2:4: executing \"t.tpl\" at <.Boss.Nope>: can't evaluate field Nope in "
       "type tmpltest.Teacher"},
      {"{{.Boss.Fail}}",
       "template: t.tpl:1:2: executing \"t.tpl\" at <.Boss.Fail>: error calling Fail: boom"},
      {"{{.Boss.HasClass}}",
       "template: t.tpl:1:2: executing \"t.tpl\" at <.Boss.HasClass>: wrong number of args for "
       "HasClass: want 1 got 0"},
      {"{{.Boss.HasClass 3}}",
       "template: t.tpl:1:2: executing \"t.tpl\" at <.Boss.HasClass>: wrong type for value; "
       "expected string; got int"},
      {"{{index .Teachers 9}}",
       "template: t.tpl:1:2: executing \"t.tpl\" at <index .Teachers 9>: error calling index: "
       "index out of range: 9"},
      {"{{.Nobody.Name}}",
       "template: t.tpl:1:2: executing \"t.tpl\" at <.Nobody.Name>: nil pointer evaluating "
       "*tmpltest.Teacher.Name"},
      {"{{range .N}}{{end}}",
       "template: t.tpl:1:2: executing \"t.tpl\" at <{{range .N}}>: range can't iterate over 3"},
      {"{{.Text 1}}",
       "template: t.tpl:1:2: executing \"t.tpl\" at <.Text>: Text has arguments but cannot be "
       "invoked as function"},
      {"{{eq .Text 1}}",
       "template: t.tpl:1:2: executing \"t.tpl\" at <eq .Text 1>: error calling eq: incompatible "
       "types for comparison"},
      {"{{not}}",
       "template: t.tpl:1:2: executing \"t.tpl\" at <not>: wrong number of args for not: want 1 "
       "got 0"},
      {"{{nil}}", "template: t.tpl:1:2: executing \"t.tpl\" at <nil>: nil is not a command"},
      {"{{3 4}}",
       "template: t.tpl:1:2: executing \"t.tpl\" at <3>: can't give argument to non-function 3"},
      {"{{template \"nope\"}}",
       "template: t.tpl:1:2: executing \"t.tpl\" at <{{template \"nope\"}}>: template \"nope\" not "
       "defined"},
      {"{{define \"x\"}}\n {{.Y}}{{end}}{{template \"x\" .Boss}}",
       "template: t.tpl:2:3: executing \"x\" at <.Y>: can't evaluate field Y in type "
       "tmpltest.Teacher"},
      {"{{define \"x\"}}{{template \"x\"}}{{end}}{{template \"x\"}}",
       "template: t.tpl:1:16: executing \"x\" at <{{template \"x\"}}>: exceeded maximum template "
       "depth (1000)"},
      {"{{printf \"%s\" .Boss.HasClassesAndSubjectsAndMore}}",
       "template: t.tpl:1:14: executing \"t.tpl\" at <.Boss.HasClassesAndS...>: can't evaluate "
       "field HasClassesAndSubjectsAndMore in type tmpltest.Teacher"},
  };
  for (const Case& c : cases) EXPECT_EQ(RenderError(c.text, data), c.want) << c.text;
}

// The escaper refuses at build time what it cannot make safe, naming the file and line.
TEST(Errors, Escaping) {
  // Branches must end in contexts that can be reconciled. Being inside the href and being in plain
  // text cannot, so the first row fails at its if. In the "/x?" row both branches stay within the
  // URL and can be joined, but whether the value lands at the start or in the query is then
  // unknown, and it is the action that is refused. The range row fails because a second pass would
  // begin inside the attribute the first left open.
  const Case cases[] = {
      {"<p>\n{{if .N}}<a href=\"{{end}}x\">",
       "template: t.tpl:2: {{if}} branches end in different contexts: {URL, in a double-quoted "
       "attribute, at its start}, {text}"},
      {"{{range .Teachers}}<b title=\"{{end}}",
       "template: t.tpl:1: on range loop re-entry: {{range}} branches end in different contexts: "
       "{text}, {attribute value, in a double-quoted attribute}"},
      {"<a href=\"{{if .N}}/x?{{end}}{{.Text}}\">",
       "template: t.tpl:1: {{.Text}} appears in an ambiguous context within a URL"},
      {"<{{.Text}}>", "template: t.tpl:1: {{.Text}} follows '<', where a value could start a tag"},
      {"<a on{{.Text}}=\"x\">",
       "template: t.tpl:1: {{.Text}} appears inside an attribute name, which a value could turn "
       "into another"},
      {"<iframe srcdoc=\"<p>{{.Text}}</p>\">",
       "template: t.tpl:1: {{.Text}} appears in a srcdoc attribute, whose value is markup"},
      {"<a title=x\"y>", "template: t.tpl:1: \"\\\"\" in unquoted attr: \"x\\\"y\""},
      {"<a href=\"{{.Text}}:x\">",
       "template: t.tpl:1: a ':' follows a value at the start of a URL, so the value could make "
       "its scheme"},
  };
  // No page is passed, since these messages must come without any value having been read.
  for (const Case& c : cases) EXPECT_EQ(RenderError(c.text), c.want) << c.text;
  // A template that ends inside a tag can be called from one, but not run on its own.
  EXPECT_EQ(RenderError("{{define \"open\"}}<a href=\"{{end}}"), "");
  try {
    // The last argument names the template to run. Run on its own, "open" has no caller whose text
    // could close the attribute, so the context at its end must be plain text.
    Render("{{define \"open\"}}<a href=\"{{end}}", {}, "open");
    ADD_FAILURE();
  } catch (const lib::Error& e) {
    EXPECT_STREQ(e.what(),
                 "template: open: ends in a non-text context: {URL, in a double-quoted attribute, "
                 "at its start}");
  }
}

}  // namespace
}  // namespace tmpltest

namespace tmpltest {
namespace {

// The installation's own functions: declared when parsing, supplied with each execution, their
// results escaped like any value.
TEST(HostFunctions, DeclaredParsedSuppliedCalled) {
  // Parsing needs only the names, to tell a known function from a mistyped one; the code behind
  // them comes with the execution.
  const std::string declared[] = {"t"};
  // Gives the output or the error as one string, so that success and failure are compared alike.
  // Both returns must be std::string for the lambda's return type to be deduced.
  auto render = [&](std::string_view text, const lib::tmpl::Funcs* funcs) {
    std::string out;
    try {
      std::shared_ptr<const lib::tmpl::File> files[] = {
          lib::tmpl::Parse("t.tpl", std::string(text), declared)};
      // The set is a temporary that lives until the end of this full expression, so it outlasts
      // the execution, and out holds the result afterwards.
      lib::tmpl::Set::Build(files)->Execute(out, "t.tpl", {}, {}, funcs);
    } catch (const lib::Error& e) {
      return std::string("ERROR: ") + e.what();
    }
    return out;
  };
  // The leading "<" shows whether the result is escaped, and the "|" after each argument shows how
  // many arrived and in what order.
  lib::tmpl::Funcs upper = {{"t", [](std::span<const Value> args) {
                               std::string s = "<";
                               for (const Value& a : args) s += std::string(a.AsText()) + "|";
                               // The text is built in a local string that ends with the call, so
                               // the returned value must not merely refer to it.
                               return Value::OwnedText(s);
                             }}};
  // The arguments "a" and "b" make "<a|b|", printed as &lt;a|b|. The piped "x" arrives as the only
  // argument, and its result is escaped within the quoted attribute as well.
  EXPECT_EQ(render(R"({{t "a" "b"}} <a title="{{"x" | t}}">)", &upper),
            R"(&lt;a|b| <a title="&lt;x|">)");
  // The name u was never declared, so this fails in parsing, before the supplied functions matter.
  EXPECT_EQ(render("{{u 1}}", &upper), "ERROR: template: t.tpl:1: function \"u\" not defined");
  // Declared but not supplied: the file parses and the set builds, and the error comes only when
  // the call runs, hence with a column.
  EXPECT_EQ(render("{{t 1}}", nullptr),
            "ERROR: template: t.tpl:1:2: executing \"t.tpl\" at <t>: function \"t\" not supplied");
  // The plain helper declares no functions, so here even t is unknown to the parser.
  EXPECT_EQ(RenderError("{{t 1}}"), "template: t.tpl:1: function \"t\" not defined");
}

}  // namespace
}  // namespace tmpltest
