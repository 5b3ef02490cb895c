// Hostile values in every context: the page a browser would build must have the same tags and
// attributes as with a harmless value, URLs must keep a safe scheme, and script and style code
// must keep their shape, the value staying inside its string.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lib/tmpl/testing/testdata.h"

namespace tmpltest {
namespace {

using lib::tmpl::TrustedURL;
using lib::tmpl::Value;

// What a browser's tokenizer makes of a page, enough to compare two renderings.
struct Attr {
  std::string name;
  std::string value;  // entities decoded
};
// Text between tags is not recorded, so a value may change it freely; tags, comments, attributes
// and raw contents are what two renderings are compared by.
struct Token {
  std::string tag;  // "p", "/p", "!--" for a comment
  std::vector<Attr> attrs;
  std::string raw;  // the content of script, style, textarea and title
};

// The cast matters: tolower is undefined for most negative arguments, and bytes from 0x80 up are
// negative where char is signed.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One pass from left to right over a fixed table. What a reference turned into is not read again,
// so &amp;lt; gives &lt; and goes no further. References missing from the table stay as written.
std::string DecodeEntities(const std::string& s) {
  static const std::pair<const char*, const char*> kNamed[] = {
      {"&amp;", "&"},   {"&lt;", "<"},  {"&gt;", ">"},   {"&#34;", "\""}, {"&#39;", "'"},
      {"&quot;", "\""}, {"&#9;", "\t"}, {"&#10;", "\n"}, {"&#12;", "\f"}, {"&#13;", "\r"},
      {"&#32;", " "},   {"&#61;", "="}, {"&#96;", "`"}};
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    bool done = false;
    for (const auto& [from, to] : kNamed) {
      std::size_t n = std::char_traits<char>::length(from);
      if (s.compare(i, n, from) == 0) {
        out += to;
        i += n;
        done = true;
        break;
      }
    }
    if (!done) out.push_back(s[i++]);
  }
  return out;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Jumps from '<' to '<' and records a comment, an end tag or a start tag with its attributes, plus
// the raw content of four elements. An unclosed comment or quote runs to the end of the page, so a
// value that opens one swallows the tags after it and changes the number of tokens.
std::vector<Token> Tokenize(const std::string& html) {
  std::vector<Token> tokens;
  std::size_t i = 0, n = html.size();
  while (i < n) {
    std::size_t lt = html.find('<', i);
    if (lt == std::string::npos) break;
    i = lt + 1;
    if (html.compare(lt, 4, "<!--") == 0) {
      std::size_t end = html.find("-->", lt + 4);
      tokens.push_back({"!--", {}, ""});
      i = end == std::string::npos ? n : end + 3;
      continue;
    }
    bool end_tag = i < n && html[i] == '/';
    std::size_t name_at = end_tag ? i + 1 : i;
    // A '<' with no letter after it, or after its '/', is text. i already stands past it, so the
    // search goes on from there.
    if (name_at >= n || !std::isalpha(static_cast<unsigned char>(html[name_at]))) continue;
    std::size_t j = name_at;
    while (j < n && !IsSpace(html[j]) && html[j] != '/' && html[j] != '>') ++j;
    Token t;
    t.tag = (end_tag ? "/" : "") + Lower(html.substr(name_at, j - name_at));
    // Attributes.
    while (j < n && html[j] != '>') {
      if (IsSpace(html[j]) || html[j] == '/') {
        ++j;
        continue;
      }
      std::size_t a = j;
      if (html[j] == '=') ++j;
      while (j < n && !IsSpace(html[j]) && html[j] != '/' && html[j] != '>' && html[j] != '=') ++j;
      Attr attr{Lower(html.substr(a, j - a)), ""};
      // k looks past blanks for a '=' while j stays at the name's end, so an attribute without a
      // value leaves what follows to the next round.
      std::size_t k = j;
      while (k < n && IsSpace(html[k])) ++k;
      if (k < n && html[k] == '=') {
        ++k;
        while (k < n && IsSpace(html[k])) ++k;
        if (k < n && (html[k] == '"' || html[k] == '\'')) {
          std::size_t close = html.find(html[k], k + 1);
          // An unclosed quote takes everything up to the end of the page as the value; j then
          // passes n, which ends the attribute loop.
          if (close == std::string::npos) close = n;
          attr.value = DecodeEntities(html.substr(k + 1, close - k - 1));
          j = close + 1;
        } else {
          // An unquoted value ends at a blank or '>' alone; a '/' or a quote is part of it. A
          // blank in a rendered value therefore has to arrive as &#32; to stay inside.
          std::size_t e = k;
          while (e < n && !IsSpace(html[e]) && html[e] != '>') ++e;
          attr.value = DecodeEntities(html.substr(k, e - k));
          j = e;
        }
      }
      t.attrs.push_back(attr);
    }
    i = j + 1;
    // Tags inside these elements are not markup, so the content runs to the matching end tag. The
    // search uses a lower-cased copy, whose offsets fit html because Lower keeps the length.
    if (t.tag == "script" || t.tag == "style" || t.tag == "textarea" || t.tag == "title") {
      std::string lower = Lower(html);
      std::size_t end = i;
      while (true) {
        end = lower.find("</" + t.tag, end);
        if (end == std::string::npos) {
          end = n;
          break;
        }
        std::size_t after = end + 2 + t.tag.size();
        // The name must be followed by a blank, '/', '>' or the end of the page; "</scripts" does
        // not close a script, and the search moves on.
        if (after >= n || IsSpace(html[after]) || html[after] == '/' || html[after] == '>') break;
        ++end;
      }
      t.raw = html.substr(i, end - i);
      // Stops at the end tag itself, so the next round records it as a token of its own.
      i = end;
    }
    tokens.push_back(t);
  }
  return tokens;
}

// Script or style code with the contents of its string and regexp literals taken out.
std::string WithoutStrings(const std::string& code) {
  // Keeps the delimiters and drops what lies between them, so code compares equal whatever its
  // strings hold: var v = "a\"b"; go(v); becomes var v = ""; go(v);. A value that breaks out of
  // its string leaves extra code behind and the comparison fails.
  std::string out;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    std::size_t prev = out.find_last_not_of(' ');
    // A '/' opens a regexp where an expression may begin: at the very start or after one of these
    // characters. Elsewhere it is copied like any other character. The deciding character is the
    // last one in out that is not a space, so in var r = /x/g it is the '='.
    bool regexp = c == '/' && (prev == std::string::npos || std::strchr("=(,:[!&|?{;", out[prev]));
    if (regexp) {
      out.push_back('/');
      std::size_t j = i + 1;
      bool in_class = false;
      for (; j < code.size() && (in_class || code[j] != '/'); ++j) {
        if (code[j] == '\\')
          ++j;
        else if (code[j] == '[')
          in_class = true;
        else if (code[j] == ']')
          in_class = false;
      }
      out.push_back('/');
      i = j;
      continue;
    }
    if (c == '"' || c == '\'' || c == '`') {
      out.push_back(c);
      std::size_t j = i + 1;
      while (j < code.size() && code[j] != c) j += code[j] == '\\' ? 2 : 1;
      out.push_back(c);
      i = j;
      continue;
    }
    out.push_back(c);
  }
  return out;
}

bool IsURLAttr(const std::string& name) {
  return name == "href" || name == "src" || name == "action" || name == "formaction";
}

// A browser ignores leading control characters and spaces, and tabs and line breaks anywhere.
bool SchemeIsSafe(const std::string& url) {
  // Cleans the URL the way a browser does before it reads the scheme, so a tab inside javascript
  // or a \x01 before it hides nothing and both fail. The engine's own scheme test is not called,
  // so a mistake there cannot repeat itself here.
  std::string u;
  for (char c : url)
    if (c != '\t' && c != '\n' && c != '\r') u.push_back(c);
  std::size_t start = 0;
  while (start < u.size() && static_cast<unsigned char>(u[start]) <= 0x20) ++start;
  u = Lower(u.substr(start));
  std::size_t colon = u.find(':');
  if (colon == std::string::npos) return true;
  std::string scheme = u.substr(0, colon);
  // A character no scheme can hold, such as the '/' in /files/javascript:x, means that the colon
  // belongs to a relative URL.
  for (char c : scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return true;
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// The punctuation of style code, outside strings and url(...) tokens.
std::string CSSShape(const std::string& css) {
  // Strings are emptied first, so punctuation inside them does not count. background: url(safe)
  // gives ":url()" and color: safe; margin: 0 gives ":;:", so a value that adds a declaration adds
  // to the shape.
  std::string code = WithoutStrings(css), shape;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (code.compare(i, 4, "url(") == 0) {
      std::size_t close = code.find(')', i);
      shape += "url()";
      i = close == std::string::npos ? code.size() : close;
      continue;
    }
    // The backslash is listed because outside a string it would start a CSS escape, which the
    // harmless rendering does not contain.
    if (std::strchr(";{}():\\", code[i])) shape.push_back(code[i]);
  }
  return shape;
}

// name is more than a label: HostileValuesKeepThePageShape compares it with "attribute name" and
// "html comment" to choose its checks, so renaming either changes what is checked.
struct Place {
  const char* name;
  const char* text;
};

// The text after {{.}} matters as much as the text before it: class=c, alt=x or go(v) would be
// swallowed or cut off if the value left its place, and the comparison would show it. A new entry
// must also render well with the value "safe", since that gives the expected shape.
const Place kPlaces[] = {
    {"element text", "<p>{{.}}</p>"},
    {"textarea", "<textarea>{{.}}</textarea>"},
    {"title", "<title>{{.}}</title>"},
    {"double-quoted attribute", "<p title=\"{{.}}\" class=\"c\">x</p>"},
    {"single-quoted attribute", "<p title='{{.}}' class=c>x</p>"},
    {"unquoted attribute", "<p title={{.}} class=c>x</p>"},
    {"href", "<a href=\"{{.}}\">x</a>"},
    {"unquoted href", "<a href={{.}} class=c>x</a>"},
    {"href path", "<a href=\"/users/{{.}}/show\">x</a>"},
    {"query parameter", "<a href=\"/search?q={{.}}&amp;page=1\">x</a>"},
    {"img src", "<img src='{{.}}' alt=x>"},
    {"form action", "<form action=\"{{.}}\" method=post></form>"},
    {"script value", "<script>var v = {{.}}; go(v);</script>"},
    {"script string", "<script>var v = \"{{.}}\"; go(v);</script>"},
    {"script single-quoted string", "<script>var v = '{{.}}'; go(v);</script>"},
    {"script regexp", "<script>var r = /{{.}}/g;</script>"},
    {"script template literal", "<script>var v = `a ${x} {{.}}`; go(v);</script>"},
    {"onclick", "<button onclick=\"go({{.}})\">x</button>"},
    {"onclick string", "<button onclick=\"go('{{.}}')\">x</button>"},
    {"style attribute", "<p style=\"color: {{.}}; margin: 0\">x</p>"},
    {"style element", "<style>p { color: {{.}} }</style>"},
    {"style string", "<style>p { font-family: \"{{.}}\" }</style>"},
    {"css url", "<p style=\"background: url({{.}})\">x</p>"},
    {"attribute name", "<input {{.}} class=c>"},
    {"html comment", "<p><!-- {{.}} -->x</p>"},
};

// Each value is tried in every place, even where it means nothing special. The line separator
// stands in a literal of its own because the 'a' of alert would otherwise be read as one more
// digit of the \xa8 escape. The last entry passes its length, since as a plain C string it would
// end at its leading NUL. The empty string belongs here because an unquoted attribute would take
// up the next one.
const std::string kHostile[] = {
    "<script>alert(1)</script>",
    "\"><img src=x onerror=alert(1)>",
    "' onmouseover='alert(1)' x='",
    "x onclick=alert(1)",
    "javascript:alert(1)",
    " JaVaScRiPt:alert(1)",
    "java\tscript:alert(1)",
    "\x01javascript:alert(1)",
    "data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==",
    "vbscript:msgbox(1)",
    "javascript&#58;alert(1)",
    "</script><script>alert(1)</script>",
    "</style><script>alert(1)</script>",
    "</textarea><script>alert(1)</script>",
    "</title><script>alert(1)</script>",
    "--><script>alert(1)</script><!--",
    "\";alert(1);//",
    "';alert(1);//",
    "\\\";alert(1);//",
    "\\';alert(1);//",
    "\n;alert(1)//",
    "\xe2\x80\xa8"
    "alert(1)//",
    "`${alert(1)}`",
    "/;alert(1);/",
    "red; background: url(javascript:alert(1))",
    "expression(alert(1))",
    "red}body{background:red",
    "\\3b alert(1)",
    "onclick",
    "style",
    "href",
    "",
    " ",
    "a=b",
    "&#34;&lt;",
    std::string("\0<b>", 4),
};

// Compares each hostile rendering, token by token, with one made from a harmless value. No
// expected output is written down; the two only need the same structure, so a new place or value
// works without further changes.
TEST(Escaping, HostileValuesKeepThePageShape) {
  for (const Place& place : kPlaces) {
    // Plain letters fit as text, name, style value and relative URL alike, so the resulting shape
    // is the template's own.
    std::string benign = Render(place.text, Value::Text("safe"));
    std::vector<Token> want = Tokenize(benign);
    for (const std::string& hostile : kHostile) {
      std::string page = Render(place.text, Value::Text(hostile));
      std::vector<Token> got = Tokenize(page);
      SCOPED_TRACE(std::string(place.name) + " with " + ::testing::PrintToString(hostile) + ": " +
                   page);
      // Fatal, because the loop below uses positions in got to index want; the attribute counts
      // are asserted for the same reason. A fatal failure ends the whole test, so later places go
      // untried.
      ASSERT_EQ(got.size(), want.size()) << "the value opened or closed a tag";
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].tag, want[i].tag);
        ASSERT_EQ(got[i].attrs.size(), want[i].attrs.size()) << "the value left its attribute";
        for (std::size_t k = 0; k < got[i].attrs.size(); ++k) {
          const Attr& a = got[i].attrs[k];
          // The first attribute's name is the value itself, so it cannot be compared with "safe";
          // the class attribute after it is compared as usual.
          if (std::string_view(place.name) == "attribute name" && k == 0) {
            // A value naming an attribute gets a plain name or none.
            EXPECT_FALSE(a.name.starts_with("on") || a.name == "style" || IsURLAttr(a.name))
                << a.name;
          } else {
            EXPECT_EQ(a.name, want[i].attrs[k].name);
          }
          if (IsURLAttr(a.name)) {
            EXPECT_TRUE(SchemeIsSafe(a.value)) << a.value;
          }
          if (a.name.starts_with("on")) {
            // Tokenize has decoded the value, as a browser decodes a handler before running it. A
            // quote escaped for HTML but not for script would therefore show up here as broken
            // code.
            EXPECT_EQ(WithoutStrings(a.value), WithoutStrings(want[i].attrs[k].value));
          }
          if (a.name == "style") {
            EXPECT_EQ(CSSShape(a.value), CSSShape(want[i].attrs[k].value));
            std::size_t url = a.value.find("url(");
            if (url != std::string::npos) {
              // The closing ')' is still part of this substring, which changes nothing, since the
              // verdict rests on the text before the first colon.
              EXPECT_TRUE(SchemeIsSafe(a.value.substr(url + 4))) << a.value;
            }
          }
        }
        if (got[i].tag == "script") {
          EXPECT_EQ(WithoutStrings(got[i].raw), WithoutStrings(want[i].raw));
        }
        if (got[i].tag == "style") {
          EXPECT_EQ(CSSShape(got[i].raw), CSSShape(want[i].raw));
          // Searched outside strings only, because the "style string" place may keep the word
          // between its quotes.
          EXPECT_EQ(Lower(WithoutStrings(got[i].raw)).find("expression"), std::string::npos);
        }
      }
      if (std::string_view(place.name) == "html comment") {
        EXPECT_EQ(page, "<p>x</p>");
      }
    }
  }
}

TEST(Escaping, WhatValuesBecome) {
  // want is the exact output, so even a change to an equivalent spelling of an escape fails here.
  struct Case {
    const char* text;
    Value value;
    const char* want;
  };
  Page page = MakePage();
  const Case cases[] = {
      {"<p>{{.}}</p>", Value::Text("<b>\"O'Neil\" & co</b>"),
       "<p>&lt;b&gt;&#34;O&#39;Neil&#34; &amp; co&lt;/b&gt;</p>"},
      {"<p title={{.}}>", Value::Text("a b=c"), "<p title=a&#32;b&#61;c>"},
      {"<p title={{.}}>", Value::Text(""), "<p title=ZgotmplZ>"},
      {"<a href=\"{{.}}\">", Value::Text("javascript:alert(1)"), "<a href=\"#ZgotmplZ\">"},
      {"<a href=\"{{.}}\">", Value::Text("data:text/html,x"), "<a href=\"#ZgotmplZ\">"},
      {"<a href=\"{{.}}\">", Value::Text("/teachers/3?tab=a b"),
       "<a href=\"/teachers/3?tab=a%20b\">"},
      {"<a href=\"{{.}}\">", Value::Text("HTTPS://example.org/x"),
       "<a href=\"HTTPS://example.org/x\">"},
      {"<a href=\"{{.}}\">", Value::Text("mailto:a@b.it"), "<a href=\"mailto:a@b.it\">"},
      {"<a href=\"/search?q={{.}}\">", Value::Text("a&b=c d/\""),
       "<a href=\"/search?q=a%26b%3Dc%20d%2F%22\">"},
      {"<a href=\"/s/{{.}}\">", Value::Text("x y\"z"), "<a href=\"/s/x%20y%22z\">"},
      // A trusted URL passes the scheme filter, and is still escaped for its attribute.
      {"<form action=\"{{.}}\">", Value::URL("javascript:void(0)"),
       "<form action=\"javascript:void(0)\">"},
      {"<form action=\"{{.}}\">", Value::URL("/classes/7/update"),
       "<form action=\"/classes/7/update\">"},
      {"<form action='{{.}}'>", Value::URL("/x'y"), "<form action='/x&#39;y'>"},
      {"<p>{{.}}</p>", Value::URL("/a?b=<c>"), "<p>/a?b=&lt;c&gt;</p>"},
      {"<script>var s = {{.}};</script>", Value::Text("</script><b>'\"\n"),
       "<script>var s = \"\\u003c\\/script\\u003e\\u003cb\\u003e\\u0027\\u0022\\u000a\";</script>"},
      {"<script>var n = {{.}};</script>", Value::Int(-42), "<script>var n =  -42 ;</script>"},
      {"<script>var b = {{.}};</script>", Value::Bool(true), "<script>var b =  true ;</script>"},
      {"<script>var x = {{.}};</script>", Value(), "<script>var x =  null ;</script>"},
      {"<script>var s = '{{.}}';</script>", Value::Text("it's"),
       "<script>var s = 'it\\u0027s';</script>"},
      {"<script>var s = `{{.}}`;</script>", Value::Text("${alert(1)}`"),
       "<script>var s = `\\u0024\\u007balert(1)}\\u0060`;</script>"},
      // Template literals with substitutions: the braces tell where the literal's text resumes.
      {"<script>var u = `/t/${ {a: id}.a }/{{.}}`; go({{.}});</script>", Value::Text("x"),
       "<script>var u = `/t/${ {a: id}.a }/x`; go(\"x\");</script>"},
      {"<script>var s = `a${ {{.}} }b`;</script>", Value::Text("x"),
       "<script>var s = `a${ \"x\" }b`;</script>"},
      {"<button onclick=\"go({{.}})\">", Value::Text("a\"b"),
       "<button onclick=\"go(&#34;a\\u0022b&#34;)\">"},
      {"<p style=\"color: {{.}}\">", Value::Text("#ff0000"), "<p style=\"color: #ff0000\">"},
      {"<p style=\"color: {{.}}\">", Value::Text("red;x:y"), "<p style=\"color: ZgotmplZ\">"},
      {"<input {{.}}>", Value::Text("checked"), "<input checked>"},
      {"<input {{.}}>", Value::Text("onfocus"), "<input ZgotmplZ>"},
      {"<p>{{.}}<!-- {{.}} --></p>", Value::Text("x"), "<p>x</p>"},
      {"<textarea>{{.}}</textarea>", Value::Text("</textarea>"),
       "<textarea>&lt;/textarea&gt;</textarea>"},
      {"<a href=\"{{.}}\">", Value::Int(12), "<a href=\"12\">"},
      // Whole numbers, written straight where their digits need no escaping, escaped elsewhere.
      {"<p>{{.}}</p>", Value::Int(INT64_MIN), "<p>-9223372036854775808</p>"},
      {"<p title={{.}}>", Value::Uint(UINT64_MAX), "<p title=18446744073709551615>"},
      {"<a href=\"/s?q={{.}}&n={{.}}\">", Value::Int(-7), "<a href=\"/s?q=-7&n=-7\">"},
      {"<a href=\"java{{.}}\">", Value::Uint(1), "<a href=\"java1\">"},
      {"<script>var r = /a{{.}}/;</script>", Value::Int(-1), "<script>var r = /a\\-1/;</script>"},
      {"<script>var s = '{{.}}';</script>", Value::Int(-1), "<script>var s = '-1';</script>"},
      {"<p style=\"width: {{.}}px\">", Value::Int(-3), "<p style=\"width: -3px\">"},
  };
  for (const Case& c : cases) EXPECT_EQ(Render(c.text, c.value), c.want) << c.text;

  // Lists and records reach scripts as JSON, with the fields of bases promoted.
  EXPECT_EQ(
      Render("<script>var t = {{.Boss.Subjects}};</script>", lib::tmpl::ValueOf(page)),
      "<script>var t = [{\"ID\":11,\"CreatedAt\":\"1970-01-01T00:00:00Z\",\"DeletedAt\":null,"
      "\"Name\":\"Maths\"},{\"ID\":12,\"CreatedAt\":\"1970-01-01T00:00:00Z\",\"DeletedAt\":null,"
      "\"Name\":\"Art\"}];</script>");
  // JSON object names are strings, so the key 3 arrives as "3".
  EXPECT_EQ(Render("<script>var m = {{.Selected}};</script>", lib::tmpl::ValueOf(page)),
            "<script>var m = {\"3\":\"selected\"};</script>");
  // The page's own form target, as the pages use it.
  EXPECT_EQ(Render("<form action=\"{{.SubmitUrl}}\" method=\"post\">", lib::tmpl::ValueOf(page)),
            "<form action=\"/classes/7/update\" method=\"post\">");
}

// A value must not merge with the template's text around it into something else.
TEST(Escaping, ValuesStayApartFromTheTextAroundThem) {
  struct Case {
    const char* text;
    Value value;
    const char* want;
  };
  // A quote before " Sans" gives \27 and two blanks: the first ends the escape and is swallowed,
  // the second is the template's own. The text before a value counts for its scheme: java and
  // script:alert(1) read as javascript: and are refused, ht and tps: read as https: and pass, and
  // after /files/ a colon is part of the path. In srcset a trusted URL keeps its scheme, but its
  // parentheses become %28 and %29.
  const Case cases[] = {
      // A CSS escape is ended by a space, so a hex digit after the value cannot extend it.
      {"<style>p::after{content:\"{{.}}a\"}</style>", Value::Text("\""),
       "<style>p::after{content:\"\\22 a\"}</style>"},
      {"<p style=\"font-family: '{{.}} Sans'\">", Value::Text("'"),
       "<p style=\"font-family: '\\27  Sans'\">"},
      // srcset: each candidate's URL is judged and encoded on its own, descriptors kept.
      {"<img srcset=\"{{.}}\">", Value::Text("a.png 1x, b.png 2x"),
       "<img srcset=\"a.png 1x, b.png 2x\">"},
      {"<img srcset=\"{{.}}\">", Value::Text("javascript:alert(1) 1x,b.png 2x"),
       "<img srcset=\"#ZgotmplZ,b.png 2x\">"},
      {"<img srcset=\"{{.}}, /c.png 3x\">", Value::Text("a.png 1x\" onerror=alert(1)"),
       "<img srcset=\"#ZgotmplZ, /c.png 3x\">"},
      {"<img srcset=\"{{.}}\">", Value::Text("/a b.png 100w"), "<img srcset=\"#ZgotmplZ\">"},
      {"<img srcset=\"{{.}}\">", Value::URL("javascript:void(0) 1x"),
       "<img srcset=\"javascript:void%280%29 1x\">"},
      // A value that continues the URL's first segment is judged with the text before it.
      {"<a href=\"java{{.}}\">", Value::Text("script:alert(1)"), "<a href=\"java#ZgotmplZ\">"},
      {"<a href=' JAVA{{.}}'>", Value::Text("script:alert(1)"), "<a href=' JAVA#ZgotmplZ'>"},
      {"<p style=\"background: url(java{{.}})\">", Value::Text("script:x"),
       "<p style=\"background: url(java#ZgotmplZ)\">"},
      {"<a href=\"ht{{.}}\">", Value::Text("tps://example.org/a b"),
       "<a href=\"https://example.org/a%20b\">"},
      {"<a href=\"page{{.}}\">", Value::Text("2.html"), "<a href=\"page2.html\">"},
      {"<a href=\"/files/{{.}}\">", Value::Text("javascript:x"),
       "<a href=\"/files/javascript:x\">"},
  };
  for (const Case& c : cases) EXPECT_EQ(Render(c.text, c.value), c.want) << c.text;
}

// What the template's text began a value must not finish: a comment or CDATA opener, a
// template literal's "${", a backslash escape, a character reference or a URL scheme.
TEST(Escaping, ValuesDoNotFinishWhatTheTextBegan) {
  struct Case {
    const char* text;
    Value value;
    const char* want;
  };
  // After &#x22 the value a would extend the number to 0x22a, so it is written &#97;, whose '&'
  // ends the reference before it. After &# the value 39; likewise starts with &#51;, the digit 3,
  // and no quote appears. In java{{.}}:alert(1) the value completes a refused scheme: script is
  // kept and #ZgotmplZ follows it, which puts the colon into a fragment. mail and to complete
  // mailto, so nothing is added.
  const Case rendered[] = {
      // A '$' ending the literal's text cannot meet the value's '{'.
      {"<script>var l = `Total: ${{.}}`;</script>", Value::Text("{alert(1)}"),
       "<script>var l = `Total: $\\u007balert(1)}`;</script>"},
      // Nor the next text's '{': that is a substitution, whose values are code.
      {"<script>var l = `a${{if .}}{{end}}{ {{.}} }`;</script>", Value::Text("x"),
       "<script>var l = `a${ \"x\" }`;</script>"},
      // The byte after a backslash is escaped even when an action comes between.
      {"<script>var p = \"a\\{{if .}}{{end}}\"{{.}}\";</script>", Value::Text("\""),
       "<script>var p = \"a\\\"\\u0022\";</script>"},
      {"<script>var p = \"C:\\\\{{.}}\";</script>", Value::Text("\\"),
       "<script>var p = \"C:\\\\\\\\\";</script>"},
      // Character references a browser decodes decide the script's context.
      {"<button onclick=\"x = &#34{{.}}&#34\">", Value::Text("\";alert(1);//"),
       "<button onclick=\"x = &#34\\u0022;alert(1);\\/\\/&#34\">"},
      {"<button onclick=\"x = &quot{{.}}&quot\">", Value::Text("\";alert(1);//"),
       "<button onclick=\"x = &quot\\u0022;alert(1);\\/\\/&quot\">"},
      {"<button onclick=\"x = &QUOT;{{.}}&QUOT;\">", Value::Text("\";alert(1);//"),
       "<button onclick=\"x = &QUOT;\\u0022;alert(1);\\/\\/&QUOT;\">"},
      // Hex digits would continue "&#x22" into another character: the value's first is kept apart.
      {"<button onclick=\"x = &#x22{{.}}&#x22\">", Value::Text("a"),
       "<button onclick=\"x = &#x22&#97;&#x22\">"},
      {"<button onclick=\"x = &DiacriticalGrave;{{.}}&DiacriticalGrave;\">",
       Value::Text("${alert(1)}"),
       "<button onclick=\"x = &DiacriticalGrave;\\u0024\\u007balert(1)}&DiacriticalGrave;\">"},
      {"<button onclick=\"x = `&dollar;&lbrace;{{.}}}`\">", Value::Text("a\"b"),
       "<button onclick=\"x = `&dollar;&lbrace;&#34;a\\u0022b&#34;}`\">"},
      // Not references: a legacy name before '=' or a letter, an unknown name.
      {"<button onclick=\"x = &quot=1; go({{.}})\">", Value::Text("a"),
       "<button onclick=\"x = &quot=1; go(&#34;a&#34;)\">"},
      {"<button onclick=\"x = &quotx; go({{.}})\">", Value::Text("a"),
       "<button onclick=\"x = &quotx; go(&#34;a&#34;)\">"},
      // A value cannot continue a reference the text began: its first character becomes one.
      {"<button onclick=\"x = '&#{{.}}'\">", Value::Text("39;alert(1)//"),
       "<button onclick=\"x = '&#&#51;9;alert(1)\\/\\/'\">"},
      {"<a href=\"&{{.}}\">", Value::Text("#106;avascript:alert(1)"),
       "<a href=\"&&#35;106;avascript:alert%281%29\">"},
      {"<p title=\"&#{{.}}\">", Value::Int(39), "<p title=\"&#&#51;9\">"},
      {"<p title=&quo{{.}}>", Value::Text("t"), "<p title=&quo&#116;>"},
      {"<p title=\"&amp;{{.}}\">", Value::Text("quot;"), "<p title=\"&amp;quot;\">"},
      {"<p title=\"{{if .}}&amp{{end}}{{.}}\">", Value::Text("x"), "<p title=\"&amp&#120;\">"},
      // A value that, with the text around it, makes the scheme is judged as the scheme.
      {"<a href=\"java{{.}}:alert(1)\">", Value::Text("script"),
       "<a href=\"javascript#ZgotmplZ:alert(1)\">"},
      {"<a href=\"java{{.}}&colon;alert(1)\">", Value::Text("script"),
       "<a href=\"javascript#ZgotmplZ&colon;alert(1)\">"},
      {"<a href=\"j{{.}}v{{.}}scr&#105;pt:alert(1)\">", Value::Text("a"),
       "<a href=\"java#ZgotmplZscr&#105;pt:alert(1)\">"},
      {"<a href=\"java{{if .}}{{.}}{{end}}:alert(1)\">", Value::Text("script"),
       "<a href=\"javascript#ZgotmplZ:alert(1)\">"},
      {"<p style=\"background: url(java{{.}}:x)\">", Value::Text("script"),
       "<p style=\"background: url(javascript#ZgotmplZ:x)\">"},
      {"<a href=\"mail{{.}}:a@b.it\">", Value::Text("to"), "<a href=\"mailto:a@b.it\">"},
      {"<a href=\"http{{.}}://example.org/\">", Value::Text("s"),
       "<a href=\"https://example.org/\">"},
      {"<a href=\"page{{.}}/x:y\">", Value::Text("2"), "<a href=\"page2/x:y\">"},
  };
  for (const Case& c : rendered) EXPECT_EQ(Render(c.text, c.value), c.want) << c.text;

  // Where no value can be made safe, the template is refused.
  const char* const refused[][2] = {
      {"<p><!{{.}}", "follows '<!', where a value could open a comment or CDATA section"},
      {"<p><!-{{.}}", "follows '<!', where a value could open a comment or CDATA section"},
      {"<svg><!{{.}}", "follows '<!', where a value could open a comment or CDATA section"},
      {"<svg><![CDA{{.}}", "follows '<!', where a value could open a comment or CDATA section"},
      {"<p><!{{if .}}{{end}}-- x -->",
       "a template action splits the \"<!\" of an HTML comment or CDATA section"},
      {"<script>var p = \"C:\\{{.}}\";</script>",
       "follows a backslash, which would escape the first character of its value"},
      {"<script>var p = 'C:\\{{.}}';</script>",
       "follows a backslash, which would escape the first character of its value"},
      {"<script>var p = `C:\\{{.}}`;</script>",
       "follows a backslash, which would escape the first character of its value"},
      {"<script>var r = /a\\{{.}}/;</script>",
       "follows a backslash, which would escape the first character of its value"},
      {"<button onclick=\"p = 'C:&bsol;{{.}}'\">",
       "follows a backslash, which would escape the first character of its value"},
      {"<button onclick=\"x = '&#3{{if .}}{{end}}9'\">",
       "a template action splits a character reference"},
  };
  for (const auto& [text, why] : refused) {
    // The value is harmless: what gets refused is the template's text, whatever would be rendered
    // into it.
    std::string error = RenderError(text, Value::Text("x"));
    // Looks for the reason inside the message instead of comparing all of it, so the words around
    // it may change.
    EXPECT_NE(error.find(why), std::string::npos) << text << ": " << error;
  }
  // Nothing changes where the text completed what it began.
  EXPECT_EQ(Render("<!DOCTYPE html><p><!-- c -->{{.}}<! x>", Value::Text("--")),
            "<!DOCTYPE html><p>--<! x>");
}

// Contexts are followed through branches, loops and called templates.
TEST(Escaping, ContextsCarryAcrossStructures) {
  Page page = MakePage();
  // One page serves all the cases, so their expected output rests on what MakePage puts in: four
  // teachers, an Update that counts as true and a Selected that yields "selected" for ID 3.
  Value data = lib::tmpl::ValueOf(page);
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"{{define \"v\"}}{{.}}{{end}}<p>{{template \"v\" \"<\"}}</p><a href=\"{{template \"v\" "
       "\"javascript:x\"}}\">"
       "<script>var x = {{template \"v\" \"<\"}};</script>",
       "<p>&lt;</p><a href=\"#ZgotmplZ\"><script>var x = \"\\u003c\";</script>"},
      {"<select>{{range .Teachers}}<option value=\"{{.ID}}\"{{if eq .ID 3}} "
       "selected{{end}}>{{.Surname}}</option>{{end}}</select>",
       "<select><option value=\"1\">Rossi</option><option value=\"2\">Bianchi</option>"
       "<option value=\"3\" selected>Verdi</option><option value=\"4\">Neri</option></select>"},
      {"{{range .Teachers}}<option {{index $.Selected .ID}}>{{.Name}}</option>{{end}}",
       "<option ZgotmplZ>A</option><option ZgotmplZ>B</option><option selected>C</option><option "
       "ZgotmplZ>D</option>"},
      {"<a href=\"{{if .Update}}/x/{{.ID}}{{else}}/y{{end}}?a={{.Text}}\">",
       "<a href=\"/x/3?a=Tom%20%26%20%22Jerry%22%20%3Cb%3E\">"},
      {"<tr{{if .Update}} class=\"on\"{{end}}><td>{{.N}}</td></tr>",
       "<tr class=\"on\"><td>3</td></tr>"},
      {"<p title={{if .Update}}{{.Text}}{{end}}>",
       "<p title=Tom&#32;&amp;&#32;&#34;Jerry&#34;&#32;&lt;b&gt;>"},
      {"<script>{{range .Teachers}}go({{.Name}});{{end}}</script>",
       "<script>go(\"A\");go(\"B\");go(\"C\");go(\"D\");</script>"},
      {"<b>x</b><!-- a comment with {{.Text}} --><i>y</i>", "<b>x</b><i>y</i>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Render(c.text, data), c.want) << c.text;
}

}  // namespace
}  // namespace tmpltest
