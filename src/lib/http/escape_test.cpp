#include "lib/http/escape.h"

#include <gtest/gtest.h>

namespace lib::http {
namespace {

TEST(EscapeText, Table) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"/teachers?x=1", "/teachers?x=1"},
      {"/a\"b", "/a\\\"b"},
      {"/a\\b", "/a\\\\b"},
      {std::string_view("\a\b\t\n\v\f\r", 7), "\\a\\b\\t\\n\\v\\f\\r"},
      {std::string_view("\x00\x01\x1b\x1f", 4), "\\x00\\x01\\x1b\\x1f"},
      {"\x7f", "\\x7f"},
      {"caff\xc3\xa8 \xe2\x82\xac \xf0\x9f\x98\x80", "caff\xc3\xa8 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xc2\x85", "\\u0085"},                       // C1 control, valid UTF-8
      {"\xc2\xa0", "\\u00a0"},                       // no-break space is not printable
      {"\xe2\x80\x8b", "\\u200b"},                   // zero-width space (format)
      {"\xe2\x80\xa8", "\\u2028"},                   // line separator
      {"\xf3\xa0\x80\x81", "\\U000e0001"},           // language tag (format), above U+FFFF
      {"\xf4\x8f\xbf\xbf", "\\U0010ffff"},           // noncharacter
      {"\xff", "\\xff"},                             // never valid in UTF-8
      {"\xc3", "\\xc3"},                             // truncated sequence
      {"\xc3(", "\\xc3("},                           // bad continuation
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong "/"
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},           // overlong, three bytes
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // UTF-16 surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // beyond U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeText(c.in), c.out) << Quote(c.in);
}

TEST(Quote, WrapsInDoubleQuotes) {
  EXPECT_EQ(Quote("a\"\n"), "\"a\\\"\\n\"");
}

}  // namespace
}  // namespace lib::http
