/*
 * Checks both parsers through tables of input and expected result: how text is split and decoded,
 * how repeated keys are looked up, and how a bad escape is reported or skipped.
 */
#include "lib/http/urlencoded.h"

#include <gtest/gtest.h>

#include "lib/error.h"

namespace lib::http {
namespace {

using Entries = std::vector<Values::Entry>;

TEST(ParseUrlEncoded, SplitsAndDecodes) {
  struct Case {
    std::string_view in;
    Entries out;
  };
  const Case cases[] = {
      {"", {}},
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"name=Anna+Maria&x=%26%3D%2B", {{"name", "Anna Maria"}, {"x", "&=+"}}},
      {"a", {{"a", ""}}},
      {"a=", {{"a", ""}}},
      {"=v", {{"", "v"}}},
      {"a=1=2", {{"a", "1=2"}}},
      {"&&a=1&&", {{"a", "1"}}},
      {"caff%C3%A8=%e2%82%ac", {{"caff\xc3\xa8", "\xe2\x82\xac"}}},
      {"nul=%00", {{"nul", std::string("\0", 1)}}},
      {"semi=a;b", {{"semi", "a;b"}}},
  };
  // The input is printed on failure, since the cases share one expectation.
  for (const Case& c : cases) EXPECT_EQ(ParseUrlEncoded(c.in).Entries(), c.out) << c.in;
}

TEST(ParseUrlEncoded, KeepsEveryValueOfAKeyInOrder) {
  Values v = ParseUrlEncoded("id=3&name=x&id=1&id=2");
  EXPECT_EQ(v.Get("id"), "3");
  EXPECT_EQ(v.All("id"), (std::vector<std::string_view>{"3", "1", "2"}));
  EXPECT_TRUE(v.Has("name"));
  EXPECT_FALSE(v.Has("Name"));  // keys are case-sensitive
  EXPECT_EQ(v.Get("missing"), "");
}

TEST(ParseUrlEncoded, BadEscapeFailsNamingIt) {
  struct Case {
    std::string_view in, message;
  };
  // The escapes fail in different ways: wrong digits, the end of the text after one digit or none,
  // a good escape before the bad one, and a raw byte that the message shows in escaped form.
  const Case cases[] = {
      {"a=%zz", "invalid URL escape \"%zz\""},      {"a=1&b=%4", "invalid URL escape \"%4\""},
      {"%=1", "invalid URL escape \"%\""},          {"a=%41%g1", "invalid URL escape \"%g1\""},
      {"a=%\xff", "invalid URL escape \"%\\xff\""},
  };
  for (const Case& c : cases) {
    try {
      ParseUrlEncoded(c.in);
      ADD_FAILURE() << "no error for " << c.in;
    } catch (const lib::Error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(ParseUrlEncodedLenient, DropsOnlyTheBadPairs) {
  std::string error;
  // One bad escape sits in a value and one in a key, and each costs its whole pair. The message is
  // that of "%zz", which comes first.
  Values v = ParseUrlEncodedLenient("a=1&b=%zz&c=3&%q=4", &error);
  EXPECT_EQ(v.Entries(), (Entries{{"a", "1"}, {"c", "3"}}));
  EXPECT_EQ(error, "invalid URL escape \"%zz\"");
  // The string still holds the old message here, so this shows that a parse without errors
  // overwrites it.
  ParseUrlEncodedLenient("a=1", &error);
  EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace lib::http
