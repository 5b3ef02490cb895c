#include "core/api/throttle.h"

#include <gtest/gtest.h>

namespace {
using namespace std::chrono_literals;
using api::Throttle;

const Throttle::Policy kAddress{.free = 2, .first = 1s, .ceiling = 8s, .forget = 60s};
const Throttle::Policy kName{.free = 3, .first = 1s, .ceiling = 2s, .forget = 30s};

struct ThrottleTest : ::testing::Test {
  Throttle throttle{kAddress, kName, 4};
  Throttle::Clock::time_point t0{};
  // The wait in seconds before an attempt of that pair is judged at `at`, 0 for none.
  long Wait(std::string_view address, std::string_view name, std::chrono::milliseconds at) {
    auto refusal = throttle.Check(address, name, t0 + at);
    return refusal ? static_cast<long>(refusal->retry_after.count()) : 0;
  }
  void Fail(std::string_view address, std::string_view name, std::chrono::milliseconds at) {
    throttle.Failed(address, name, t0 + at);
  }
};

TEST_F(ThrottleTest, WaitsDoubleAfterTheFreeFailuresUpToTheCeilingAndAreForgotten) {
  // Failure n at time n*20 s from one address, each with a different name: only the address
  // counts. Past two free failures: 1, 2, 4, 8, 8 seconds.
  const long expected[] = {0, 0, 1, 2, 4, 8, 8};
  for (int n = 0; n < 7; ++n) {
    auto at = std::chrono::milliseconds(n * 20000);
    Fail("10.0.0.1", "name" + std::to_string(n), at);
    EXPECT_EQ(Wait("10.0.0.1", "other", at), expected[n]) << "after failure " << n + 1;
    EXPECT_EQ(Wait("10.0.0.2", "other", at), 0) << "another address";
  }
  // The last wait rounds up to whole seconds and ends when it says.
  EXPECT_EQ(Wait("10.0.0.1", "x", 120000ms + 7500ms), 1);
  EXPECT_EQ(Wait("10.0.0.1", "x", 120000ms + 8000ms), 0);
  // A failure long after the last starts the count again.
  Fail("10.0.0.1", "x", 120000ms + 60000ms);
  EXPECT_EQ(Wait("10.0.0.1", "x", 180000ms), 0);
}

TEST_F(ThrottleTest, ANameWaitsWhateverTheAddressButNotWhereItLoggedInBefore) {
  throttle.Succeeded("10.0.0.9", "admin");
  for (int n = 0; n < 5; ++n) Fail("10.1.0." + std::to_string(n), "admin", 0ms);
  EXPECT_EQ(Wait("10.2.0.1", "admin", 0ms), 2) << "the name's ceiling";
  EXPECT_EQ(Wait("10.2.0.1", "someone", 0ms), 0);
  EXPECT_EQ(Wait("10.0.0.9", "admin", 0ms), 0) << "the administrator's own address";
  EXPECT_EQ(Wait("10.2.0.1", "admin", 2000ms), 0);
}

TEST_F(ThrottleTest, OnlyTheFirstRefusalOfAWaitIsToBeLoggedAndRefusalsAreNotCounted) {
  for (int n = 0; n < 3; ++n) Fail("a", "n" + std::to_string(n), 0ms);
  auto first = throttle.Check("a", "x", t0);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->first);
  EXPECT_TRUE(first->by_address);
  for (int n = 0; n < 5; ++n) EXPECT_FALSE(throttle.Check("a", "x", t0 + 100ms)->first);
  EXPECT_EQ(Wait("a", "x", 1000ms), 0) << "refused attempts did not lengthen the wait";
  Fail("a", "x", 1000ms);
  EXPECT_TRUE(throttle.Check("a", "x", t0 + 1000ms)->first) << "a new wait is logged again";
}

TEST_F(ThrottleTest, ASuccessClearsItsAddressAndMemoryStaysBounded) {
  for (int n = 0; n < 3; ++n) Fail("a", "n", 0ms);
  throttle.Succeeded("a", "n");
  EXPECT_EQ(Wait("a", "x", 0ms), 0);
  // Capacity 4: many addresses push the stalest out instead of growing without end.
  for (int n = 0; n < 3; ++n) Fail("old", "n" + std::to_string(n), 0ms);
  EXPECT_EQ(Wait("old", "x", 500ms), 1);
  for (int n = 0; n < 10; ++n) Fail("new" + std::to_string(n), "m" + std::to_string(n), 500ms);
  EXPECT_EQ(Wait("old", "x", 500ms), 0);
}

}  // namespace
