// The page-text functions on a template, in the msgids' own language (the catalogues themselves
// are lib/i18n's and tests/catalogue's).
#include "core/renderer/texts.h"

#include <gtest/gtest.h>

#include "lib/error.h"

namespace renderer {
namespace {

// The third row collects the near misses: a number above the two arguments, a zero, empty braces,
// a letter and a brace that is never closed. "{{1}}" shows that only the inner pair is replaced.
TEST(Fill, ArgumentsByNumber) {
  const std::string args[] = {"Rossi", "Mario"};
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"{1} {2}", "Rossi Mario"},
      {"{2}, {1}!", "Mario, Rossi!"},
      {"{3} {0} {} {x} {1", "{3} {0} {} {x} {1"},  // no such argument: left as written
      {"{{1}}", "{Rossi}"},
      {"no braces", "no braces"},
  };
  for (const auto& c : cases) EXPECT_EQ(Fill(c.text, args), c.want) << c.text;
}

// Runs a text as the template t.tpl with the functions of the source language. An error comes back
// as text after "ERROR: ", so a row of the table can expect a page or a failure in the same way.
std::string Render(const std::string& text) {
  auto catalogs = lib::i18n::Catalogs::Load("", "");
  // The functions point into the catalogues, which therefore stay in a local until the template
  // has run.
  lib::tmpl::Funcs funcs = TextFuncs(*catalogs, catalogs->Source());
  std::string out;
  try {
    std::shared_ptr<const lib::tmpl::File> files[] = {
        lib::tmpl::Parse("t.tpl", text, TextFuncNames())};
    lib::tmpl::Set::Build(files)->Execute(out, "t.tpl", {}, {}, &funcs);
  } catch (const lib::Error& e) {
    return std::string("ERROR: ") + e.what();
  }
  return out;
}

// The count 1200 shows the plural form and the grouping of digits at once. The <b> row shows that
// an argument is still escaped by the page after it was filled in, and the tforms row that a list
// inside a JSON script becomes an array with its places unfilled. The last three rows reach the
// functions' own argument checks.
TEST(TextFuncs, OnAPage) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {R"({{t "Delete “{1}”?" "<b>"}})", "Delete “&lt;b&gt;”?"},
      {R"({{tn "{1} teacher" "{1} teachers" 1}}|{{tn "{1} teacher" "{1} teachers" 1200}})",
       "1 teacher|1,200 teachers"},
      {R"({{tn "{1} of {2}" "{1} of {2}" 2 "x"}})", "2 of x"},
      {R"(<script type="application/json">{{tforms "{1} row" "{1} rows"}}</script>)",
       R"(<script type="application/json">["{1} row","{1} rows"]</script>)"},
      {R"({{weekday 0}} {{weekday 6}} {{num 1234567}} {{date "2026-12-21"}} {{lang}})",
       "Monday Sunday 1,234,567 December 21, 2026 en"},
      {R"({{range langs}}{{.}}={{langname .}}{{end}})", "en=English"},
      {R"({{weekday 7}})",
       "ERROR: template: t.tpl:1:2: executing \"t.tpl\" at <weekday 7>: error calling weekday: a "
       "day is 0 (Monday) to 6"},
      {R"({{tn "a" "b" "c"}})",
       "ERROR: template: t.tpl:1:2: executing \"t.tpl\" at <tn \"a\" \"b\" \"c\">: error calling "
       "tn: the count "
       "must be a number"},
      {R"({{date "21/12/2026"}})",
       "ERROR: template: t.tpl:1:2: executing \"t.tpl\" at <date \"21/12/2026\">: error calling "
       "date: a date "
       "is written YYYY-MM-DD"},
  };
  for (const auto& c : cases) EXPECT_EQ(Render(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace renderer
