#include "lib/sql/sql.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/database.h"

using namespace lib::sql;

// Every test runs with prepared statements and with plain ones (the values escaped into the
// statement), as a cluster node gets them.
class SqlTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DB();
    // ctest runs the tests of this binary in parallel: each gets a database of its own.
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    options_ = test_support::FreshDatabase("lib_sql_" +
                                           name.substr(name.size() > 48 ? name.size() - 48 : 0));
    options_.loc = TimeZone::Local;
    options_.plain_statements = GetParam();
    conn_ = std::make_unique<Connection>(options_);
    conn_->Execute(
        "CREATE TABLE t (id int unsigned AUTO_INCREMENT PRIMARY KEY, u int unsigned, s int, "
        "name varchar(255), flag boolean, at timestamp NULL)");
  }
  Options options_;
  std::unique_ptr<Connection> conn_;
};

TEST_P(SqlTest, BindsAndReadsEveryType) {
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

// Values are data whatever they hold, in either kind of statement and with either way of
// escaping quotes; a question mark in quoted text is no placeholder.
TEST_P(SqlTest, ValuesThatLookLikeSqlStayValues) {
  const std::vector<std::string> hostile = {"a'b", "a\\'b", "x' OR '1'='1", "?", "\\", "--", "\"`"};
  for (const char* mode : {"STRICT_ALL_TABLES", "STRICT_ALL_TABLES,NO_BACKSLASH_ESCAPES"}) {
    conn_->Execute(std::string("SET SESSION sql_mode = '") + mode + "'");
    conn_->Execute("DELETE FROM t");
    for (const std::string& text : hostile) {
      Param value[] = {text};
      conn_->Execute("INSERT INTO t (name) VALUES (?)", value);
    }
    std::vector<std::string> stored;
    Param none[] = {std::string("none")};
    conn_->Query("SELECT name, '?' FROM t WHERE name <> ? ORDER BY id", none, [&](const Row& row) {
      stored.emplace_back(row.Text(0));
      EXPECT_EQ(row.Text(1), "?");
    });
    EXPECT_EQ(stored, hostile) << mode;
  }
}

TEST_P(SqlTest, ServerErrorsCarryTheirMessageAndCode) {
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

TEST_P(SqlTest, RollbackLeavesNothing) {
  conn_->Begin();
  conn_->Execute("INSERT INTO t (name) VALUES ('gone')");
  conn_->Rollback();
  int rows = 0;
  conn_->Query("SELECT id FROM t", {}, [&](const Row&) { ++rows; });
  EXPECT_EQ(rows, 0);
}

std::uint64_t ConnectionId(Connection& c) {
  std::uint64_t id = 0;
  c.Query("SELECT CONNECTION_ID()", {}, [&](const Row& r) { id = r.Unsigned(0); });
  return id;
}

int Rows(Connection& c) {
  int rows = 0;
  c.Query("SELECT id FROM t", {}, [&](const Row&) { ++rows; });
  return rows;
}

// A connection killed (or closed by a restart) while it idles in the pool is replaced before
// its first statement, whatever that statement is and however briefly it idled.
TEST_P(SqlTest, PoolReplacesAConnectionThatWasKilledBeforeItsFirstStatement) {
  Pool pool(options_, 2);
  const std::string cached = "SELECT id FROM t WHERE id = ?";
  Param key[] = {std::uint64_t{1}};
  std::uint64_t first_id = 0;
  {
    auto lease = pool.Acquire();
    first_id = ConnectionId(*lease);
    lease->Query(cached, key, [](const Row&) {});
  }
  conn_->Execute("KILL " + std::to_string(first_id));
  auto lease = pool.Acquire();
  EXPECT_NO_THROW(lease->Query(cached, key, [](const Row&) {}));
  EXPECT_NE(ConnectionId(*lease), first_id);
}

// A lease assigned over hands its own connection back: the pool can lend it again at once
// instead of counting it in use for ever.
TEST_P(SqlTest, LeaseAssignedOverHandsItsConnectionBack) {
  Pool pool(options_, 2);
  auto held = pool.Acquire();
  const std::uint64_t held_id = ConnectionId(*held);
  auto other = pool.Acquire();
  const std::uint64_t other_id = ConnectionId(*other);
  held = std::move(other);
  EXPECT_EQ(ConnectionId(*held), other_id);
  auto again = pool.Acquire();
  EXPECT_EQ(ConnectionId(*again), held_id);
}

TEST_P(SqlTest, TransactionReadsAndWritesCommit) {
  conn_->Begin();
  conn_->Execute("INSERT INTO t (name) VALUES ('kept')");
  EXPECT_EQ(Rows(*conn_), 1);
  conn_->Execute("INSERT INTO t (name) VALUES ('kept too')");
  conn_->Commit();
  Connection other(options_);
  EXPECT_EQ(Rows(other), 2);
}

// On a cluster node whose reads wait for the cluster's earlier commits, a transaction waits once,
// at its start, and the session waits again once it committed or rolled back.
TEST_P(SqlTest, ATransactionsReadsWaitForTheClusterOnlyAtItsStart) {
  auto waits = [](Connection& c) {
    std::string value;
    c.Query("SELECT @@session.wsrep_sync_wait", {},
            [&](const Row& row) { value = std::to_string(row.Signed(0)); });
    return value;
  };
  // New sessions take the server's value: set just long enough to open one, and again when a
  // test beside this one (its other variant) set it back in the meantime.
  std::unique_ptr<Connection> c;
  for (int tries = 0; tries < 50 && (!c || waits(*c) != "1"); ++tries) {
    conn_->Execute("SET GLOBAL wsrep_sync_wait = 1");
    try {
      c = std::make_unique<Connection>(options_);
    } catch (...) {
      conn_->Execute("SET GLOBAL wsrep_sync_wait = 0");
      throw;
    }
    conn_->Execute("SET GLOBAL wsrep_sync_wait = 0");
  }
  ASSERT_EQ(waits(*c), "1");
  c->Begin();
  EXPECT_EQ(waits(*c), "0");
  c->Execute("INSERT INTO t (name) VALUES ('kept')");
  c->Commit();
  EXPECT_EQ(waits(*c), "1");
  EXPECT_EQ(Rows(*conn_), 1);
  c->Begin();
  c->Rollback();
  EXPECT_EQ(waits(*c), "1");
}

// A transaction whose link is killed between two statements fails whole: the next statement
// fails rather than run on its own, and nothing of the transaction is stored.
TEST_P(SqlTest, TransactionOnAKilledLinkFailsWhole) {
  Connection c(options_);
  c.Begin();
  c.Execute("INSERT INTO t (name) VALUES ('lost')");
  conn_->Execute("KILL " + std::to_string(ConnectionId(c)));
  EXPECT_THROW(c.Execute("INSERT INTO t (name) VALUES ('after')"), DBError);
  EXPECT_TRUE(c.Broken());
  EXPECT_EQ(Rows(*conn_), 0);
}

// A transaction the server ended behind the client's back (here a statement that commits
// implicitly) fails every later statement and its commit, which is never sent.
TEST_P(SqlTest, TransactionTheServerNoLongerHoldsFailsItsCommit) {
  std::vector<std::string> sent;
  conn_->Observe([&](std::string_view sql, Params) { sent.emplace_back(sql); });
  conn_->Begin();
  conn_->Execute("INSERT INTO t (name) VALUES ('first')");
  auto lost = [](const DBError& e) { return e.Code() == kTransactionLost; };
  try {
    conn_->Execute("CREATE TABLE ends_it (id int)");
    FAIL() << "the end of the transaction went unnoticed";
  } catch (const DBError& e) {
    EXPECT_TRUE(lost(e)) << e.what();
  }
  try {
    conn_->Execute("INSERT INTO t (name) VALUES ('second')");
    FAIL() << "a statement ran outside its transaction";
  } catch (const DBError& e) {
    EXPECT_TRUE(lost(e)) << e.what();
  }
  EXPECT_THROW(conn_->Commit(), DBError);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "COMMIT"), 0);
  conn_->Rollback();
  EXPECT_EQ(Rows(*conn_), 1);
}

// The statements after LimitWait share one bound on waiting: a statement gets only what those
// before it left, and once nothing is left the next one is not sent.
TEST_P(SqlTest, StatementsShareOneWaitOnTheServer) {
  Connection c(options_);
  c.LimitWait(std::chrono::seconds(3));
  c.Query("SELECT SLEEP(2)", {}, [](const Row&) {});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(c.Query("SELECT SLEEP(2)", {}, [](const Row&) {}), DBError);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1900));
  EXPECT_TRUE(c.Broken());

  Connection spent(options_);
  spent.LimitWait(std::chrono::milliseconds(50));
  spent.Query("SELECT SLEEP(0.1)", {}, [](const Row&) {});
  try {
    spent.Execute("SELECT 1");
    FAIL() << "a statement ran past the wait";
  } catch (const DBError& e) {
    EXPECT_EQ(e.Code(), 1969u) << e.what();
  }
  EXPECT_FALSE(spent.Broken());
  spent.LimitWait(Connection::kNoLimit);
  EXPECT_NO_THROW(spent.Execute("SELECT 1"));
}

TEST_P(SqlTest, TimesKeepTheirInstantAcrossDaylightSavingTime) {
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

INSTANTIATE_TEST_SUITE_P(Statements, SqlTest, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Plain" : "Prepared";
                         });
