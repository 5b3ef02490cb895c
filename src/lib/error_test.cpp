#include "lib/error.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace lib {
namespace {

std::string BoostText(const boost::stacktrace::stacktrace& stack) {
  std::ostringstream out;
  out << stack;
  return out.str();
}

[[gnu::noinline]] Error Thrown() {
  try {
    throw Error("deep");
  } catch (const Error& e) {
    return e;
  }
}

// The description is the stack library's own text, whichever thread asks and however often.
TEST(DescribeStack, SameTextAsTheStackLibraryFromEveryThread) {
  const Error e = Thrown();
  const std::string expected = BoostText(e.Stack());
  ASSERT_NE(expected.find(" 0# "), std::string::npos);
  ASSERT_NE(expected.find("Thrown"), std::string::npos);

  std::vector<std::string> seen(8);
  std::vector<std::thread> threads;
  for (std::string& text : seen) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) text = DescribeStack(e.Stack());
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& text : seen) EXPECT_EQ(text, expected);
}

TEST(DescribeStack, EmptyStackIsEmptyText) {
  EXPECT_EQ(DescribeStack(boost::stacktrace::stacktrace(0, 0)), "");
}

}  // namespace
}  // namespace lib
