/*
 * Checks CleanPath against a table of spellings and their canonical form, then checks that
 * canonical paths come back unchanged.
 */
#include "lib/http/path.h"

#include <gtest/gtest.h>

namespace lib::http {
namespace {

TEST(CleanPath, Table) {
  struct Case {
    std::string_view in, out;
  };
  // The last character of the input decides about the final slash: "/teachers/5/../" keeps one,
  // "/teachers/5/.." does not.
  const Case cases[] = {
      {"", "/"},
      {"/", "/"},
      {"teachers", "/teachers"},
      {"/teachers", "/teachers"},
      {"/teachers/", "/teachers/"},
      {"//teachers", "/teachers"},
      {"/teachers//5///update", "/teachers/5/update"},
      {"/./teachers/.", "/teachers"},
      {"/teachers/./", "/teachers/"},
      {"/teachers/5/..", "/teachers"},
      {"/teachers/5/../", "/teachers/"},
      {"/a/b/../../c", "/c"},
      {"/..", "/"},
      {"/../../etc/passwd", "/etc/passwd"},
      {"/a/../", "/"},
      {"//", "/"},
      {"/...", "/..."},
      {"/a/..b/.c", "/a/..b/.c"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanPath(c.in), c.out) << '"' << c.in << '"';
}

// These inputs take the IsClean shortcut, which must accept a trailing slash.
TEST(CleanPath, CleanPathsStayAsTheyAre) {
  for (std::string_view p : {"/", "/a", "/a/", "/a/b/c", "/a/b/c/"}) EXPECT_EQ(CleanPath(p), p);
}

}  // namespace
}  // namespace lib::http
