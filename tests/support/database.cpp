/*
 * Gives tests an empty database on the server named in the environment. DatabaseForThisTest
 * derives a name from the running test, and FreshDatabase recreates that database and returns
 * options for it. Check HaveTestServer first, since FreshDatabase otherwise falls back to a local
 * server.
 */
#include "support/database.h"

#include <cstdlib>
#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "lib/sql/sql.h"

namespace test_support {

bool HaveTestServer() {
  return std::getenv("SOLVIA_TEST_DB_CONNECTION") != nullptr;
}

lib::sql::Options FreshDatabase(const std::string& name) {
  const char* text = std::getenv("SOLVIA_TEST_DB_CONNECTION");
  lib::sql::Options options = lib::sql::ParseDSN(text ? text : "mysql://root@127.0.0.1:3306/x");
  if (const char* password = std::getenv("SOLVIA_TEST_DB_PASSWORD")) options.password = password;
  lib::sql::Options server = options;
  // The database may not exist yet, so the admin connection selects none.
  server.database.clear();
  lib::sql::Connection admin(server);
  admin.Execute("DROP DATABASE IF EXISTS `" + name + "`");
  admin.Execute("CREATE DATABASE `" + name + "` CHARACTER SET utf8mb4");
  options.database = name;
  return options;
}

lib::sql::Options DatabaseForThisTest(const std::string& prefix) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = std::string(info->test_suite_name()) + "." + info->name();
  // Hashing gives 16 hex digits however long the test's name is, within MySQL's 64-character limit
  // for short prefixes.
  return FreshDatabase(fmt::format("{}_{:016x}", prefix, std::hash<std::string>{}(test)));
}

std::string ConnectionText(const lib::sql::Options& options) {
  return "mysql://" + options.user + "@" + options.host + ":" + std::to_string(options.port) + "/" +
         options.database;
}

}  // namespace test_support
