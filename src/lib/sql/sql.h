#pragma once
// A thin, typed layer over MariaDB Connector/C. Every value travels as a bound parameter of a
// server-side prepared statement; statements are prepared once per connection and reused. On a
// cluster node the values travel instead as literals the client library escapes, in plain
// statements: a node that aborts a transaction for another node's write while its connection
// waits between two prepared statements may drop the next one unanswered, which leaves the
// client waiting for the full read timeout.
//
// Threads and lifetimes: a Connection is used by one thread at a time (the one holding its
// Lease); Rows live only inside their callback. A Pool is safe for concurrent use: any number of
// threads may Acquire and release at once. Every Lease must end before its Pool does: it hands
// its connection back to the pool it came from.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/error.h"
#include "lib/sql/dsn.h"

namespace lib::sql {

using Time = std::chrono::system_clock::time_point;
using Param = std::variant<std::nullptr_t, std::uint64_t, std::int64_t, std::string, bool, Time>;
using Params = std::span<const Param>;

// A failure reported by the server or the client library; Code() is the MySQL error number, or
// kTransactionLost or kTransactionRolledBack.
class DBError : public Error {
 public:
  DBError(unsigned code, const std::string& message) : Error(message), code_(code) {}
  unsigned Code() const { return code_; }
  // The server aborted the transaction so that running it again from its start may succeed: a
  // deadlock (1213, also how a cluster reports a write set that lost to another node's), a lock
  // wait timeout (1205), or kTransactionRolledBack.
  bool Retryable() const;

 private:
  unsigned code_;
};

// The code of the failure raised when a statement of a transaction finds that the server no
// longer holds that transaction (it was rolled back or ended behind the client's back): what the
// transaction did is not known to have been kept, and nothing more of it runs.
inline constexpr unsigned kTransactionLost = 10000;
// The code of the failure raised when the statement after which the server no longer holds the
// transaction is a read: a read neither commits nor writes, and every earlier statement was seen
// inside the transaction, so the server rolled it back (a cluster node does so when another
// node's write set needs its rows) and nothing of it was kept.
inline constexpr unsigned kTransactionRolledBack = 10001;

// One row of a result, valid only inside the callback that receives it.
class Row {
 public:
  virtual ~Row() = default;
  virtual std::size_t Size() const = 0;
  // The number of rows of the whole result (known before the first one is read).
  virtual std::uint64_t Count() const = 0;
  virtual bool IsNull(std::size_t column) const = 0;
  virtual std::int64_t Signed(std::size_t column) const = 0;
  virtual std::uint64_t Unsigned(std::size_t column) const = 0;
  virtual std::string_view Text(std::size_t column) const = 0;
  virtual Time TimeAt(std::size_t column) const = 0;
  bool Bool(std::size_t column) const { return Signed(column) != 0; }
  std::optional<Time> NullableTime(std::size_t column) const {
    if (IsNull(column)) return std::nullopt;
    return TimeAt(column);
  }
};

struct ExecResult {
  std::uint64_t affected_rows = 0;
  std::uint64_t insert_id = 0;
};

using RowCallback = std::function<void(const Row&)>;

class Connection {
 public:
  // Client-side bounds: connecting, and each read or write of a statement.
  static constexpr unsigned kConnectTimeout = 10;
  static constexpr unsigned kIoTimeout = 15;
  using Wait = std::chrono::steady_clock::duration;
  static constexpr Wait kNoLimit = Wait::max();

  // Connects and prepares the session: character set; time zone UTC, since times are exchanged
  // as UTC whatever Options::loc says (timestamp columns hold instants, and a local zone with
  // daylight saving time has no fixed offset to give the server); strict mode, so a value that
  // does not fit its column is refused, never silently cut; READ COMMITTED, so that a read after
  // a row lock sees what the lock's previous holder committed. Throws DBError. Connecting and
  // the statements after it wait on the server for `wait` at most, all together (see LimitWait).
  explicit Connection(const Options& options, Wait wait = kNoLimit);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // A statement without parameters runs as plain text (DDL); with parameters it is prepared
  // (on a cluster node, or with Options::plain_statements, it runs as plain text with its values
  // in it as escaped literals). A statement is never repeated, and never moves to another link:
  // a lost link fails it, and the connection with it. Inside a transaction, a statement after
  // which the server no longer holds the transaction fails with kTransactionRolledBack when it
  // is a read and with kTransactionLost otherwise, and every later one with kTransactionLost
  // until Rollback.
  ExecResult Execute(std::string_view sql, Params params = {});
  void Query(std::string_view sql, Params params, const RowCallback& each);
  void Ping();
  // Bounds the time the statements from now on may wait on the server, all together: each gets
  // what the ones before it left (and at most kIoTimeout a read or write), and one that finds
  // nothing left fails before it is sent, with ER_STATEMENT_TIMEOUT.
  void LimitWait(Wait wait) { wait_left_ = wait; }
  // False when the link was closed or written to by the server while nobody used it (a restart,
  // a KILL): checked without a round trip.
  bool LooksAlive() const;

  void Begin();
  // Fails (and sends nothing) when the server no longer holds the transaction; otherwise the
  // COMMIT's own answer decides.
  void Commit();
  void Rollback();

  // True once the link to the server is lost; the pool then discards the connection.
  bool Broken() const { return broken_; }
  // Marks the connection as unfit for reuse (a transaction that could not be rolled back).
  void Discard() { broken_ = true; }

  // Sees the text and values of every statement before it runs; for tests and benchmarks.
  using Observer = std::function<void(std::string_view sql, Params params)>;
  void Observe(Observer observer) { observer_ = std::move(observer); }
  TimeZone Zone() const { return loc_; }

 private:
  struct Statement;
  void Open();
  // Around each exchange with the server: the time it waited is taken from what is left.
  class Waiting;
  void SetTimeouts(unsigned seconds);
  ExecResult ExecuteOnce(std::string_view sql, Params params);
  void QueryOnce(std::string_view sql, Params params, const RowCallback& each);
  // The statement with each "?" replaced by its value as a literal.
  std::string Inline(std::string_view sql, Params params);
  void QueryPlain(const std::string& sql, const RowCallback& each);
  Statement& Prepare(std::string_view sql);
  // Before and after each statement of a transaction: the server must still hold it.
  // `wrote_nothing` says that the statement just run can neither write nor commit.
  void CheckTransaction(bool wrote_nothing = false);
  ExecResult Run(std::string_view sql, Params params, bool wrote_nothing);
  [[noreturn]] void Fail();
  [[noreturn]] void FailStatement(Statement& statement);

  void* mysql_;
  Options options_;
  TimeZone loc_;
  bool broken_ = false;
  bool in_transaction_ = false;
  bool transaction_lost_ = false;
  bool plain_ = false;  // values go as literals in plain statements
  // The session's wsrep_sync_wait when a cluster node makes reads wait (empty otherwise).
  std::string sync_wait_;
  Wait wait_left_;
  unsigned timeouts_ = kIoTimeout;  // what the link's read and write timeouts are set to
  Observer observer_;
  struct Cache;
  std::unique_ptr<Cache> cache_;
};

class Pool {
 public:
  // Opens one connection at once to check that the database answers (throws DBError otherwise).
  Pool(Options options, std::size_t max_size);
  ~Pool();

  // One connection of the pool, handed back when the lease ends or is assigned over.
  class Lease {
   public:
    Lease(Pool* pool, std::unique_ptr<Connection> connection)
        : pool_(pool), connection_(std::move(connection)) {}
    Lease(Lease&&) = default;
    // Hands back the connection this lease holds before it takes the other's.
    Lease& operator=(Lease&& other) noexcept;
    ~Lease();
    Connection& operator*() const { return *connection_; }
    Connection* operator->() const { return connection_.get(); }

   private:
    Pool* pool_;
    std::unique_ptr<Connection> connection_;
  };

  // Waits while every connection is in use, at most kAcquireTimeout, then throws DBError saying
  // so. A connection the server closed meanwhile (a restart, a KILL) is replaced by a fresh one
  // before it is handed out; one idle longer than kCheckAfterIdle is also pinged first.
  // kAcquireTimeout bounds the whole wait of a lease on the database: the checkout (with its
  // connecting or ping), then its statements share what the checkout left (LimitWait).
  Lease Acquire();
  static constexpr std::chrono::seconds kAcquireTimeout{15};
  static constexpr std::chrono::seconds kCheckAfterIdle{3};

 private:
  void Release(std::unique_ptr<Connection> connection);
  struct State;
  Options options_;
  std::size_t max_size_;
  std::unique_ptr<State> state_;
};

// Twice the hardware threads, at least 4.
std::size_t DefaultPoolSize();

}  // namespace lib::sql
