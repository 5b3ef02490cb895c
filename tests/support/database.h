#pragma once
// Tests that need the database get a database of their own on the throwaway server that
// `make test` starts; its address comes from SOLVIA_TEST_DB_CONNECTION.
#include <string>

#include "lib/sql/dsn.h"

namespace test_support {

// Whether the throwaway server's address is set.
bool HaveTestServer();

// Drops and creates the database `name` (utf8mb4) and returns options that connect to it.
lib::sql::Options FreshDatabase(const std::string& name);

// A database of the running test's own, named after `prefix` and the test: ctest runs each test
// of a binary as a process of its own, in parallel.
lib::sql::Options DatabaseForThisTest(const std::string& prefix);

// The same database under the form the server reads: "mysql://USER@HOST:PORT/NAME".
std::string ConnectionText(const lib::sql::Options& options);

}  // namespace test_support

// Skips the current test when no throwaway server is around (a plain `ctest` outside `make test`).
#define REQUIRE_TEST_DB()                                                              \
  do {                                                                                 \
    if (!test_support::HaveTestServer())                                               \
      GTEST_SKIP() << "SOLVIA_TEST_DB_CONNECTION is not set; run through `make test`"; \
  } while (0)
