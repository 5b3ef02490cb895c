#include "lib/sql/sql.h"

#include <gtest/gtest.h>

#include "support/database.h"

using namespace lib::sql;

class SqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DB();
    // ctest runs the tests of this binary in parallel: each gets a database of its own.
    options_ = test_support::FreshDatabase(
        "lib_sql_" +
        std::string(testing::UnitTest::GetInstance()->current_test_info()->name()).substr(0, 48));
    options_.loc = TimeZone::Local;
    conn_ = std::make_unique<Connection>(options_);
    conn_->Execute(
        "CREATE TABLE t (id int unsigned AUTO_INCREMENT PRIMARY KEY, u int unsigned, s int, "
        "name varchar(255), flag boolean, at timestamp NULL)");
  }
  Options options_;
  std::unique_ptr<Connection> conn_;
};

TEST_F(SqlTest, BindsAndReadsEveryType) {
  Time at = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  Param values[] = {std::uint64_t{4000000000}, std::int64_t{-7}, std::string("Nicolò 😀 'x'"), true,
                    at};
  auto result =
      conn_->Execute("INSERT INTO t (u, s, name, flag, at) VALUES (?, ?, ?, ?, ?)", values);
  EXPECT_EQ(result.affected_rows, 1u);
  EXPECT_EQ(result.insert_id, 1u);
  Param nulls[] = {nullptr, nullptr};
  conn_->Execute("INSERT INTO t (name, at) VALUES (?, ?)", nulls);

  std::vector<std::string> seen;
  Param id[] = {std::uint64_t{0}};
  conn_->Query("SELECT id, u, s, name, flag, at FROM t WHERE id > ? ORDER BY id", id,
               [&](const Row& row) {
                 if (row.Unsigned(0) == 1) {
                   EXPECT_EQ(row.Unsigned(1), 4000000000u);
                   EXPECT_EQ(row.Signed(2), -7);
                   EXPECT_EQ(row.Text(3), "Nicolò 😀 'x'");
                   EXPECT_TRUE(row.Bool(4));
                   EXPECT_EQ(row.TimeAt(5), at);
                 } else {
                   EXPECT_TRUE(row.IsNull(3));
                   EXPECT_FALSE(row.NullableTime(5).has_value());
                 }
                 seen.emplace_back(row.Text(3));
               });
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(SqlTest, ServerErrorsCarryTheirMessageAndCode) {
  Param too_long[] = {std::string(300, 'x')};
  conn_->Execute("SET SESSION sql_mode = 'STRICT_ALL_TABLES'");
  try {
    conn_->Execute("INSERT INTO t (name) VALUES (?)", too_long);
    FAIL() << "a value too long for its column was accepted";
  } catch (const DBError& e) {
    EXPECT_NE(std::string(e.what()).find("too long"), std::string::npos) << e.what();
  }
  EXPECT_THROW(conn_->Execute("SELECT nothing FROM nowhere"), DBError);
  Param one[] = {std::uint64_t{1}};
  EXPECT_THROW(conn_->Execute("SELECT ?, ?", one), lib::Error);
}

TEST_F(SqlTest, RollbackLeavesNothing) {
  conn_->Begin();
  conn_->Execute("INSERT INTO t (name) VALUES ('gone')");
  conn_->Rollback();
  int rows = 0;
  conn_->Query("SELECT id FROM t", {}, [&](const Row&) { ++rows; });
  EXPECT_EQ(rows, 0);
}

TEST_F(SqlTest, PoolReplacesAConnectionThatWasKilled) {
  Pool pool(options_, 2);
  std::uint64_t first_id = 0;
  {
    auto lease = pool.Acquire();
    lease->Query("SELECT CONNECTION_ID()", {}, [&](const Row& r) { first_id = r.Unsigned(0); });
  }
  conn_->Execute("KILL " + std::to_string(first_id));
  {
    auto lease = pool.Acquire();
    EXPECT_THROW(lease->Execute("SELECT 1"), DBError);
    EXPECT_TRUE(lease->Broken());
  }
  auto lease = pool.Acquire();
  std::uint64_t second_id = 0;
  lease->Query("SELECT CONNECTION_ID()", {}, [&](const Row& r) { second_id = r.Unsigned(0); });
  EXPECT_NE(second_id, first_id);
}

TEST_F(SqlTest, TimesKeepTheirInstantAcrossDaylightSavingTime) {
  // Written from a process whose zone changes its offset during the year, a time must reach the
  // server as the instant it is (the server's UNIX_TIMESTAMP agrees) and come back unchanged,
  // the repeated autumn hour included.
  const char* saved = std::getenv("TZ");
  setenv("TZ", "Europe/Rome", 1);
  tzset();
  Connection local(options_);
  using std::chrono::sys_days;
  const Time times[] = {
      sys_days{std::chrono::year{2026} / 7 / 1} + std::chrono::hours{12},
      sys_days{std::chrono::year{2026} / 1 / 15} + std::chrono::hours{12},
      // 2026-10-25 00:30 and 01:30 UTC both read 02:30 on a Rome clock.
      sys_days{std::chrono::year{2026} / 10 / 25} + std::chrono::minutes{30},
      sys_days{std::chrono::year{2026} / 10 / 25} + std::chrono::minutes{90},
  };
  for (Time at : times) {
    Param value[] = {at};
    auto id = local.Execute("INSERT INTO t (at) VALUES (?)", value).insert_id;
    Param key[] = {std::uint64_t{id}};
    local.Query("SELECT at, UNIX_TIMESTAMP(at) FROM t WHERE id = ?", key, [&](const Row& row) {
      EXPECT_EQ(row.TimeAt(0), at);
      EXPECT_EQ(row.Unsigned(1),
                std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count());
    });
  }
  if (saved) {
    setenv("TZ", saved, 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}
