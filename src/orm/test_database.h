#pragma once
// For the database tests of the model: ctest runs each test of a binary as a process of its own,
// in parallel, so every test gets a database of its own, named after the binary's prefix and the
// running test.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <fmt/format.h>

#include "support/database.h"

namespace orm::testing {

inline lib::sql::Options DatabaseForThisTest(const std::string& prefix) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = std::string(info->test_suite_name()) + "." + info->name();
  return test_support::FreshDatabase(
      fmt::format("{}_{:016x}", prefix, std::hash<std::string>{}(test)));
}

}  // namespace orm::testing
