#include "lib/error.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace lib {
namespace {

[[gnu::noinline]] Error Thrown() {
  try {
    throw Error("deep");
  } catch (const Error& e) {
    return e;
  }
}

// One numbered line per frame, the throwing function among them, the same text whichever thread
// asks and however often.
TEST(DescribeStack, NumberedFramesSameFromEveryThread) {
  const Error e = Thrown();
  const std::string expected = DescribeStack(e.Stack());
  EXPECT_TRUE(expected.starts_with(" 0# ")) << expected;
  EXPECT_NE(expected.find("Thrown"), std::string::npos) << expected;
  EXPECT_TRUE(std::regex_match(expected, std::regex("( ?[0-9]+# [^\\n]+\\n)+"))) << expected;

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
  EXPECT_TRUE(CallStack().Empty());
  EXPECT_EQ(DescribeStack(CallStack()), "");
}

}  // namespace
}  // namespace lib
