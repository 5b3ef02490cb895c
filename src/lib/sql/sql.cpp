/*
 * Runs SQL over the MariaDB client library and shares connections among threads. Pool::Acquire
 * lends a Connection inside a Lease, whose destructor hands it back through Release. Execute and
 * Query check the transaction before and after each statement and charge its time to wait_left_. A
 * statement goes out either prepared, from a cache for each connection, or as text with its values
 * written in by Inline; BoundRow and PlainRow give callbacks the same Row interface for both. Lost
 * links set broken_, which makes Release close the connection instead of keeping it.
 */
#include "lib/sql/sql.h"

#include <errmsg.h>
#include <fcntl.h>
#include <mysql.h>
// The link of a connection, whose timeouts a statement shortens to what its lease has left.
#include <ma_pvio.h>
#include <mysqld_error.h>

#include <poll.h>
#include <strings.h>

#include <charconv>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

namespace lib::sql {

// These are the failures after which the whole transaction can be run again. kTransactionLost is
// not among them, because a write may have taken effect by then.
bool DBError::Retryable() const {
  return code_ == ER_LOCK_DEADLOCK || code_ == ER_LOCK_WAIT_TIMEOUT ||
         code_ == kTransactionRolledBack;
}

namespace {

MYSQL* Handle(void* p) {
  return static_cast<MYSQL*>(p);
}

// After these codes the link is of no further use. Fail and FailStatement set broken_ on them, and
// Pool::Release then drops the connection.
bool IsConnectionLost(unsigned code) {
  return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST || code == CR_CONNECTION_ERROR ||
         code == CR_CONN_HOST_ERROR || code == CR_SERVER_LOST_EXTENDED ||
         code == ER_CONNECTION_KILLED;
}

// Times travel in UTC both ways (the session's time zone is UTC). A local zone with daylight
// saving time has no fixed offset the session could use: summer values would be stored an hour
// off, and the two instants of the repeated autumn hour would become one.
MYSQL_TIME ToMysqlTime(Time time) {
  // Calendar arithmetic rather than gmtime_r, which takes the time zone lock on every call.
  using namespace std::chrono;
  // floor, unlike a cast, rounds down before 1970 too: one second before the epoch becomes day -1
  // at 23:59:59, never a negative clock.
  const auto day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{floor<microseconds>(time - day)};
  MYSQL_TIME out{};
  out.year = static_cast<unsigned>(static_cast<int>(date.year()));
  out.month = static_cast<unsigned>(date.month());
  out.day = static_cast<unsigned>(date.day());
  out.hour = static_cast<unsigned>(clock.hours().count());
  out.minute = static_cast<unsigned>(clock.minutes().count());
  out.second = static_cast<unsigned>(clock.seconds().count());
  out.second_part = static_cast<unsigned long>(clock.subseconds().count());
  out.time_type = MYSQL_TIMESTAMP_DATETIME;
  return out;
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the last months of the year before, which puts the leap day at
  // the end of the counted year.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March becomes month 0 and February month 11; (153 * month + 2) / 5 gives the days before that
  // month, so April, month 1, starts after 31.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days. For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080;
  // 4 * 146097 + 135080 is 719468, so the result is 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

Time FromMysqlTime(const MYSQL_TIME& in) {
  // The fields are read as UTC, matching ToMysqlTime; with the clock fields at zero the result is
  // midnight.
  std::int64_t t = DaysFromCivil(in.year, in.month, in.day) * 86400 + in.hour * 3600 +
                   in.minute * 60 + in.second;
  return Time(std::chrono::seconds(t)) + std::chrono::microseconds(in.second_part);
}

// Decides which accessors a column accepts. Decimal and floating-point columns are not listed, so
// they are read through Text.
bool IsIntegerType(enum_field_types type) {
  switch (type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
      return true;
    default:
      return false;
  }
}

bool IsTimeType(enum_field_types type) {
  return type == MYSQL_TYPE_TIMESTAMP || type == MYSQL_TYPE_DATETIME || type == MYSQL_TYPE_DATE;
}

// Storage for the bound parameters of one execution. A connection keeps one and refills it for
// every statement, so that binding allocates nothing once it has held the most values.
struct ParamBinding {
  std::vector<MYSQL_BIND> binds;
  std::vector<long long> integers;
  std::vector<char> flags;
  std::vector<MYSQL_TIME> times;

  MYSQL_BIND* Fill(Params params) {
    // All four vectors get their size before Bind stores addresses of their elements; growing one
    // afterwards would leave pointers in binds dangling.
    binds.resize(params.size());
    integers.resize(params.size());
    flags.resize(params.size());
    times.resize(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) Bind(i, params[i]);
    return binds.data();
  }

  void Bind(std::size_t i, const Param& param) {
    MYSQL_BIND& b = binds[i];
    // The entry still holds the previous statement's settings; without clearing, an old
    // is_unsigned would apply to a signed value.
    std::memset(&b, 0, sizeof b);
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) {
            b.buffer_type = MYSQL_TYPE_NULL;
          } else if constexpr (std::is_same_v<T, std::uint64_t>) {
            // The slot keeps the same 64 bits and is_unsigned says how to read them:
            // 18446744073709551615 is stored as -1 and sent as the large number.
            integers[i] = static_cast<long long>(value);
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &integers[i];
            b.is_unsigned = 1;
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            integers[i] = value;
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &integers[i];
          } else if constexpr (std::is_same_v<T, bool>) {
            // A char is used since the elements of a std::vector<bool> have no address to bind.
            flags[i] = value ? 1 : 0;
            b.buffer_type = MYSQL_TYPE_TINY;
            b.buffer = &flags[i];
          } else if constexpr (std::is_same_v<T, std::string>) {
            b.buffer_type = MYSQL_TYPE_STRING;
            // The text is not copied, so the Params must stay alive and unchanged until the
            // statement has executed.
            b.buffer = const_cast<char*>(value.data());
            b.buffer_length = value.size();
          } else {
            times[i] = ToMysqlTime(value);
            b.buffer_type = MYSQL_TYPE_DATETIME;
            b.buffer = &times[i];
          }
        },
        param);
  }
};

}  // namespace

// A prepared statement and the column types learned when it was prepared. Empty types mean that it
// returns no result set, which QueryOnce relies on.
struct Connection::Statement {
  MYSQL_STMT* stmt = nullptr;
  std::vector<enum_field_types> types;
  std::vector<bool> is_unsigned;
  ~Statement() {
    if (stmt) mysql_stmt_close(stmt);
  }
};

// Statements by their text, found from a string_view without copying it.
struct TextHash {
  using is_transparent = void;
  // Stored std::string keys convert to string_view here, so a key and a view of the same text hash
  // alike.
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

// The prepared statements of one connection and the parameter storage they share. Sharing works
// because the storage is refilled right before each execution.
struct Connection::Cache {
  std::unordered_map<std::string, std::unique_ptr<Statement>, TextHash, std::equal_to<>> statements;
  ParamBinding binding;
};

namespace {

// Limit for each connection. A new text that finds 512 entries makes Prepare empty the whole cache
// first.
constexpr std::size_t kMaxCachedStatements = 512;

// The current result row of a statement, read straight from the bound buffers.
class BoundRow final : public Row {
 public:
  // The bindings point at the members of a cell, so cells_ must keep its size once the constructor
  // has run.
  struct Cell {
    long long integer = 0;
    MYSQL_TIME time{};
    std::vector<char> text;
    unsigned long length = 0;
    my_bool null = 0;
    my_bool error = 0;
  };

  BoundRow(const std::vector<enum_field_types>& types, const std::vector<bool>& is_unsigned,
           MYSQL_RES* meta, std::uint64_t count)
      : types_(types), cells_(types.size()), binds_(types.size()), count_(count) {
    // The metadata must come from after mysql_stmt_store_result, as max_length is known only once
    // the rows are on the client.
    MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    for (std::size_t i = 0; i < types.size(); ++i) {
      MYSQL_BIND& b = binds_[i];
      std::memset(&b, 0, sizeof b);
      Cell& cell = cells_[i];
      b.is_null = &cell.null;
      b.length = &cell.length;
      b.error = &cell.error;
      if (IsIntegerType(types[i])) {
        // The client library widens every integer type to 64 bits, so one buffer type serves all
        // of them.
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.buffer = &cell.integer;
        b.is_unsigned = is_unsigned[i];
      } else if (IsTimeType(types[i])) {
        b.buffer_type = MYSQL_TYPE_DATETIME;
        b.buffer = &cell.time;
      } else {
        // The buffer fits the longest value of the column in this result; the extra byte keeps it
        // non-empty when all values are empty or null.
        cell.text.resize(fields[i].max_length + 1);
        b.buffer_type = MYSQL_TYPE_STRING;
        b.buffer = cell.text.data();
        b.buffer_length = cell.text.size();
      }
    }
  }

  MYSQL_BIND* Binds() { return binds_.data(); }

  std::size_t Size() const override { return cells_.size(); }
  std::uint64_t Count() const override { return count_; }
  bool IsNull(std::size_t c) const override { return cells_.at(c).null; }
  // Null reads as 0 here and in Unsigned, as empty in Text and as Time{} in TimeAt; only IsNull
  // tells them from real values.
  std::int64_t Signed(std::size_t c) const override {
    Expect(c, IsIntegerType(types_[c]), "an integer");
    return cells_[c].null ? 0 : cells_[c].integer;
  }
  std::uint64_t Unsigned(std::size_t c) const override {
    Expect(c, IsIntegerType(types_[c]), "an integer");
    return cells_[c].null ? 0 : static_cast<std::uint64_t>(cells_[c].integer);
  }
  std::string_view Text(std::size_t c) const override {
    Expect(c, !IsIntegerType(types_[c]) && !IsTimeType(types_[c]), "a text");
    if (cells_[c].null) return {};
    // The length comes from the fetch, not from a terminator, so zero bytes inside a value survive
    // and leftovers of a longer earlier row stay out.
    return {cells_[c].text.data(), cells_[c].length};
  }
  Time TimeAt(std::size_t c) const override {
    Expect(c, IsTimeType(types_[c]), "a time");
    if (cells_[c].null) return Time{};
    return FromMysqlTime(cells_[c].time);
  }

 private:
  void Expect(std::size_t c, bool ok, const char* what) const {
    if (c >= cells_.size()) throw Error(fmt::format("column {} is out of range", c));
    if (!ok) throw Error(fmt::format("column {} is not {}", c, what));
  }

  // Refers to the vector inside the cached Statement, which must outlive this row.
  const std::vector<enum_field_types>& types_;
  std::vector<Cell> cells_;
  std::vector<MYSQL_BIND> binds_;
  std::uint64_t count_;
};

// The current row of a plain statement's result: every value arrives as text.
class PlainRow final : public Row {
 public:
  PlainRow(MYSQL_RES* result, MYSQL_FIELD* fields, std::uint64_t count)
      : result_(result), fields_(fields), count_(count) {}

  // Must return true before any value is read. The lengths belong to the current row alone and are
  // fetched anew with each one.
  bool Next() {
    row_ = mysql_fetch_row(result_);
    lengths_ = row_ ? mysql_fetch_lengths(result_) : nullptr;
    return row_ != nullptr;
  }

  std::size_t Size() const override { return mysql_num_fields(result_); }
  std::uint64_t Count() const override { return count_; }
  bool IsNull(std::size_t c) const override { return At(c) == nullptr; }
  std::int64_t Signed(std::size_t c) const override {
    // Integer returns the 64 bits of the value, and the cast restores the sign: "-5" travels as
    // 18446744073709551611 and becomes -5 again.
    return static_cast<std::int64_t>(Integer(c));
  }
  std::uint64_t Unsigned(std::size_t c) const override { return Integer(c); }
  std::string_view Text(std::size_t c) const override {
    Expect(c, !IsIntegerType(Type(c)) && !IsTimeType(Type(c)), "a text");
    const char* value = At(c);
    return value ? std::string_view(value, lengths_[c]) : std::string_view();
  }
  Time TimeAt(std::size_t c) const override {
    Expect(c, IsTimeType(Type(c)), "a time");
    const char* value = At(c);
    if (!value) return Time{};
    // "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or that with ".ffffff".
    MYSQL_TIME t{};
    std::string_view text(value, lengths_[c]);
    // Digits beyond the end of the text read as 0, so a plain date gives midnight.
    auto number = [&](std::size_t at, std::size_t digits) {
      unsigned out = 0;
      if (at + digits <= text.size())
        std::from_chars(text.data() + at, text.data() + at + digits, out);
      return out;
    };
    t.year = number(0, 4);
    t.month = number(5, 2);
    t.day = number(8, 2);
    t.hour = number(11, 2);
    t.minute = number(14, 2);
    t.second = number(17, 2);
    if (text.size() > 20 && text[19] == '.') {
      std::string_view digits = text.substr(20, 6);
      unsigned long fraction = 0;
      std::from_chars(digits.data(), digits.data() + digits.size(), fraction);
      // Scales a short fraction to microseconds: ".25" reads as 25 and is multiplied by ten four
      // times, giving 250000.
      for (std::size_t i = digits.size(); i < 6; ++i) fraction *= 10;
      t.second_part = fraction;
    }
    return FromMysqlTime(t);
  }

 private:
  const char* At(std::size_t c) const {
    if (c >= Size()) throw Error(fmt::format("column {} is out of range", c));
    return row_[c];
  }
  std::uint64_t Integer(std::size_t c) const {
    Expect(c, IsIntegerType(Type(c)), "an integer");
    const char* value = At(c);
    if (!value) return 0;
    const char* end = value + lengths_[c];
    // Only negative numbers are parsed as signed; the others go through the unsigned parser, which
    // also holds values above the signed maximum.
    if (*value == '-') {
      std::int64_t negative = 0;
      std::from_chars(value, end, negative);
      return static_cast<std::uint64_t>(negative);
    }
    std::uint64_t out = 0;
    std::from_chars(value, end, out);
    return out;
  }
  enum_field_types Type(std::size_t c) const {
    if (c >= Size()) throw Error(fmt::format("column {} is out of range", c));
    return fields_[c].type;
  }
  // Needs no range check of its own, because the callers get the type from Type, which has already
  // checked the column.
  static void Expect(std::size_t c, bool ok, const char* what) {
    if (!ok) throw Error(fmt::format("column {} is not {}", c, what));
  }

  MYSQL_RES* result_;
  MYSQL_FIELD* fields_;
  std::uint64_t count_;
  MYSQL_ROW row_ = nullptr;
  unsigned long* lengths_ = nullptr;
};

}  // namespace

namespace {

// Whole seconds, rounded up, of a wait that is not over; at most `most`.
unsigned SecondsOf(Connection::Wait wait, unsigned most) {
  // With most at 10, 1.2 s gives 2 and 45 s gives 10. A wait that has just run out gives 1, since
  // the client library takes a timeout of 0 as no limit.
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
  return seconds >= most ? most : static_cast<unsigned>(std::max<std::int64_t>(seconds, 1));
}

}  // namespace

Connection::Connection(const Options& options, Wait wait)
    : mysql_(nullptr),
      options_(options),
      loc_(options.loc),
      wait_left_(wait),
      cache_(std::make_unique<Cache>()) {
  // If this throws, the destructor does not run, so Open closes the handle itself on its failure
  // paths.
  Open();
}

// Charges the time of its scope to wait_left_. The destructor does so even when the statement
// throws, so a failed statement uses up the allowance too.
class Connection::Waiting {
 public:
  explicit Waiting(Connection& c) : c_(c), started_(std::chrono::steady_clock::now()) {
    if (c_.wait_left_ == kNoLimit) return;
    // Nothing has been sent at this point, so running out here leaves the link usable and broken_
    // unset.
    if (c_.wait_left_ <= Wait::zero())
      throw DBError(ER_STATEMENT_TIMEOUT, "the wait on the database ran past its deadline");
    // The timeout bounds one wait on the link, not the whole statement, and is rounded up. A
    // statement can thus end past the allowance, and the next one is refused.
    c_.SetTimeouts(SecondsOf(c_.wait_left_, kIoTimeout));
  }
  ~Waiting() {
    if (c_.wait_left_ != kNoLimit) c_.wait_left_ -= std::chrono::steady_clock::now() - started_;
  }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;

 private:
  Connection& c_;
  std::chrono::steady_clock::time_point started_;
};

// The link's own timeouts, changed in place: the client library reads them before each wait.
void Connection::SetTimeouts(unsigned seconds) {
  // timeouts_ holds what the link was last given, which spares the calls when consecutive
  // statements need the same number of seconds.
  if (seconds == timeouts_) return;
  MARIADB_PVIO* pvio = Handle(mysql_)->net.pvio;
  if (!pvio) return;
  pvio->methods->set_timeout(pvio, PVIO_READ_TIMEOUT, static_cast<int>(seconds));
  pvio->methods->set_timeout(pvio, PVIO_WRITE_TIMEOUT, static_cast<int>(seconds));
  timeouts_ = seconds;
}

void Connection::Open() {
  MYSQL* m = mysql_init(nullptr);
  if (!m) throw DBError(CR_OUT_OF_MEMORY, "cannot allocate a database connection");
  mysql_options(m, MYSQL_SET_CHARSET_NAME, options_.charset.c_str());
  const auto started = std::chrono::steady_clock::now();
  unsigned int connect_timeout =
      wait_left_ == kNoLimit ? kConnectTimeout : SecondsOf(wait_left_, kConnectTimeout);
  mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
  // A server that stops answering fails the statement instead of holding the request.
  unsigned int io_timeout = wait_left_ == kNoLimit ? kIoTimeout : SecondsOf(wait_left_, kIoTimeout);
  timeouts_ = io_timeout;
  mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &io_timeout);
  mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &io_timeout);
  my_bool reconnect = 0;
  // A silent reconnect would lose the open transaction, the prepared statements and the session
  // settings made below.
  mysql_options(m, MYSQL_OPT_RECONNECT, &reconnect);
  // With CLIENT_FOUND_ROWS an UPDATE reports the rows it matched, so writing a value that is
  // already there still counts as 1 and not 0.
  if (!mysql_real_connect(m, options_.host.c_str(), options_.user.c_str(),
                          options_.password.c_str(), options_.database.c_str(), options_.port,
                          nullptr, CLIENT_FOUND_ROWS)) {
    // Code and message are read before mysql_close, which frees the handle they are stored in.
    DBError error(mysql_errno(m), mysql_error(m));
    mysql_close(m);
    throw error;
  }
  // Programs the application starts must not inherit the database connection.
  ::fcntl(mysql_get_socket(m), F_SETFD, FD_CLOEXEC);
  // Set before the session setup, because Execute works through mysql_.
  mysql_ = m;
  broken_ = false;
  in_transaction_ = false;
  if (wait_left_ != kNoLimit) wait_left_ -= std::chrono::steady_clock::now() - started;
  try {
    // The server's own modes stay and the strict one is added. NULLIF turns an empty mode into
    // NULL, which CONCAT_WS skips, so no leading comma appears.
    Execute(
        "SET time_zone = '+00:00', tx_isolation = 'READ-COMMITTED', "
        "sql_mode = CONCAT_WS(',', NULLIF(@@sql_mode, ''), 'STRICT_ALL_TABLES')");
    sync_wait_.clear();
    plain_ = options_.plain_statements;
    constexpr std::string_view kNode = "SELECT @@session.wsrep_sync_wait, @@session.wsrep_on";
    // A server that does not know these variables fails the query. That is no error here:
    // sync_wait_ stays empty and plain_ keeps the configured choice.
    if (mysql_real_query(m, kNode.data(), kNode.size()) == 0) {
      if (MYSQL_RES* result = mysql_store_result(m)) {
        MYSQL_ROW row = mysql_fetch_row(result);
        // Kept as text, ready to be put back by Commit and Rollback. Empty means that transactions
        // need not touch the setting.
        if (row && row[0] && std::string_view(row[0]) != "0") sync_wait_ = row[0];
        if (row && row[1] && std::string_view(row[1]) == "1") plain_ = true;
        mysql_free_result(result);
      }
    }
  } catch (...) {
    mysql_close(m);
    mysql_ = nullptr;
    throw;
  }
}

Connection::~Connection() {
  // The cached statements are closed while their connection still exists.
  cache_.reset();
  if (mysql_) mysql_close(Handle(mysql_));
}

// Always throws; callers rely on it not returning. broken_ must be set first, since it decides
// what Release does with the connection.
void Connection::Fail() {
  MYSQL* m = Handle(mysql_);
  unsigned code = mysql_errno(m);
  if (IsConnectionLost(code)) broken_ = true;
  throw DBError(code, mysql_error(m));
}

void Connection::FailStatement(Statement& statement) {
  // Errors of a prepared statement are kept on its own handle, so the connection's code would not
  // do here.
  unsigned code = mysql_stmt_errno(statement.stmt);
  if (IsConnectionLost(code)) broken_ = true;
  throw DBError(code, mysql_stmt_error(statement.stmt));
}

// The reference holds until a later call empties the cache. A statement that fails to prepare is
// closed by its unique_ptr and never stored.
Connection::Statement& Connection::Prepare(std::string_view sql) {
  auto found = cache_->statements.find(sql);
  if (found != cache_->statements.end()) return *found->second;
  if (cache_->statements.size() >= kMaxCachedStatements) cache_->statements.clear();
  auto statement = std::make_unique<Statement>();
  statement->stmt = mysql_stmt_init(Handle(mysql_));
  if (!statement->stmt) Fail();
  my_bool update_max = 1;
  // Makes mysql_stmt_store_result compute max_length, from which BoundRow sizes its text buffers.
  mysql_stmt_attr_set(statement->stmt, STMT_ATTR_UPDATE_MAX_LENGTH, &update_max);
  if (mysql_stmt_prepare(statement->stmt, sql.data(), sql.size())) FailStatement(*statement);
  // Statements without a result set have no metadata, which leaves types empty.
  if (MYSQL_RES* meta = mysql_stmt_result_metadata(statement->stmt)) {
    unsigned n = mysql_num_fields(meta);
    MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    for (unsigned i = 0; i < n; ++i) {
      statement->types.push_back(fields[i].type);
      statement->is_unsigned.push_back((fields[i].flags & UNSIGNED_FLAG) != 0);
    }
    mysql_free_result(meta);
  }
  auto [slot, fresh] = cache_->statements.emplace(std::string(sql), std::move(statement));
  return *slot->second;
}

void Connection::CheckTransaction(bool wrote_nothing) {
  // Costs no round trip: it compares what this object believes with the status flag of the
  // server's last reply.
  if (!in_transaction_) return;
  if (!transaction_lost_ && (Handle(mysql_)->server_status & SERVER_STATUS_IN_TRANS)) return;
  const bool first = !std::exchange(transaction_lost_, true);
  // A statement that wrote nothing cannot have left a change behind, so the first notice may be
  // the retryable error. A write may have taken effect outside the lost transaction, and running
  // everything again could repeat it.
  if (first && wrote_nothing) {
    throw DBError(kTransactionRolledBack,
                  "the database rolled the transaction back (another write needed its rows)");
  }
  throw DBError(kTransactionLost,
                "the database no longer holds the transaction (it was aborted or ended before "
                "its commit)");
}

namespace {

// A SELECT neither writes nor ends a transaction.
bool IsRead(std::string_view sql) {
  // Finds the SELECT in " (select 1)" too. A text that starts otherwise, such as with WITH, counts
  // as a possible write, the cautious answer for CheckTransaction.
  const std::size_t start = sql.find_first_not_of(" \t\r\n(");
  if (start == std::string_view::npos || sql.size() - start < 6) return false;
  return strncasecmp(sql.data() + start, "SELECT", 6) == 0;
}

}  // namespace

ExecResult Connection::Execute(std::string_view sql, Params params) {
  // The text may write, so a transaction found lost after it is not reported as retryable.
  return Run(sql, params, false);
}

ExecResult Connection::Run(std::string_view sql, Params params, bool wrote_nothing) {
  if (observer_) observer_(sql, params);
  // Stops the statement when the transaction is already gone; the server would otherwise run it on
  // its own, outside any transaction.
  CheckTransaction();
  ExecResult result;
  {
    Waiting waiting(*this);
    result = ExecuteOnce(sql, params);
  }
  CheckTransaction(wrote_nothing);
  return result;
}

ExecResult Connection::ExecuteOnce(std::string_view sql, Params params) {
  MYSQL* m = Handle(mysql_);
  if (params.empty() || plain_) {
    std::string inlined;
    // sql becomes a view of inlined, which therefore has to live until the query has been sent.
    if (!params.empty()) sql = inlined = Inline(sql, params);
    if (mysql_real_query(m, sql.data(), sql.size())) Fail();
    // A result set must be fetched even if nobody wants it, or the connection refuses the next
    // command as out of sync.
    if (MYSQL_RES* result = mysql_store_result(m)) mysql_free_result(result);
    return {mysql_affected_rows(m), mysql_insert_id(m)};
  }
  Statement& statement = Prepare(sql);
  // The client library reads as many bindings as the statement has placeholders, so the counts
  // must agree before anything is bound.
  if (mysql_stmt_param_count(statement.stmt) != params.size())
    throw Error(fmt::format("statement takes {} values, {} given",
                            mysql_stmt_param_count(statement.stmt), params.size()));
  if (mysql_stmt_bind_param(statement.stmt, cache_->binding.Fill(params))) FailStatement(statement);
  if (mysql_stmt_execute(statement.stmt)) FailStatement(statement);
  ExecResult result{mysql_stmt_affected_rows(statement.stmt), mysql_stmt_insert_id(statement.stmt)};
  mysql_stmt_free_result(statement.stmt);
  return result;
}

void Connection::Query(std::string_view sql, Params params, const RowCallback& each) {
  if (observer_) observer_(sql, params);
  CheckTransaction();
  {
    Waiting waiting(*this);
    // The callbacks run inside this scope, so their time also counts against the wait.
    QueryOnce(sql, params, each);
  }
  // Comes after the rows were handed out: what the callback gathered may be used only once Query
  // has returned without throwing.
  CheckTransaction(IsRead(sql));
}

void Connection::QueryOnce(std::string_view sql, Params params, const RowCallback& each) {
  if (plain_) return QueryPlain(Inline(sql, params), each);
  Statement& statement = Prepare(sql);
  MYSQL_STMT* stmt = statement.stmt;
  if (mysql_stmt_param_count(stmt) != params.size())
    throw Error(fmt::format("statement takes {} values, {} given", mysql_stmt_param_count(stmt),
                            params.size()));
  if (!params.empty() && mysql_stmt_bind_param(stmt, cache_->binding.Fill(params)))
    FailStatement(statement);
  if (mysql_stmt_execute(stmt)) FailStatement(statement);
  if (statement.types.empty()) return;
  // Frees the stored rows on every way out, also when the callback throws, so the cached statement
  // can be executed again.
  struct FreeResult {
    MYSQL_STMT* stmt;
    ~FreeResult() { mysql_stmt_free_result(stmt); }
  } free_result{stmt};
  // Brings all rows to the client, which gives mysql_stmt_num_rows the full count before the first
  // callback.
  if (mysql_stmt_store_result(stmt)) FailStatement(statement);
  MYSQL_RES* meta = mysql_stmt_result_metadata(stmt);
  if (!meta) FailStatement(statement);
  std::unique_ptr<MYSQL_RES, void (*)(MYSQL_RES*)> meta_owner(meta, mysql_free_result);
  BoundRow row(statement.types, statement.is_unsigned, meta, mysql_stmt_num_rows(stmt));
  if (mysql_stmt_bind_result(stmt, row.Binds())) FailStatement(statement);
  while (true) {
    int status = mysql_stmt_fetch(stmt);
    if (status == MYSQL_NO_DATA) break;
    if (status == 1) FailStatement(statement);
    each(row);
  }
}

// Puts the values into the text as literals, in the order of the placeholders, and throws if the
// counts differ.
std::string Connection::Inline(std::string_view sql, Params params) {
  MYSQL* m = Handle(mysql_);
  std::string out;
  out.reserve(sql.size() + 16 * params.size());
  std::size_t used = 0;
  auto literal = [&](const Param& param) {
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) {
            out += "NULL";
          } else if constexpr (std::is_same_v<T, bool>) {
            out += value ? '1' : '0';
          } else if constexpr (std::is_same_v<T, std::string>) {
            // The client library escapes for the connection's character set and SQL mode.
            std::string escaped(2 * value.size() + 1, '\0');
            escaped.resize(mysql_real_escape_string(m, escaped.data(), value.data(), value.size()));
            out += '\'';
            out += escaped;
            out += '\'';
          } else if constexpr (std::is_same_v<T, Time>) {
            const MYSQL_TIME t = ToMysqlTime(value);
            out += fmt::format("'{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:06}'", t.year, t.month,
                               t.day, t.hour, t.minute, t.second, t.second_part);
          } else {
            out += std::to_string(value);
          }
        },
        param);
  };
  // Placeholders are the question marks outside quoted text and quoted names.
  char quote = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote) {
      // An escaped character is copied along with its backslash, so the quote in 'it\'s' does not
      // end the text. Inside backticks a backslash is an ordinary character.
      if (c == '\\' && quote != '`' && i + 1 < sql.size()) {
        out += c;
        out += sql[++i];
        continue;
      }
      // A doubled quote closes the text and opens it again at once, so it needs no case of its
      // own.
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"' || c == '`') {
      quote = c;
      out += c;
    } else if (c == '?' && used < params.size()) {
      // The literal goes to out and the loop reads only sql, so a question mark inside a value is
      // never taken for a placeholder.
      literal(params[used++]);
    } else if (c == '?') {
      // Surplus placeholders are still counted, so three of them with two values report "takes 3
      // values, 2 given".
      ++used;
    } else {
      out += c;
    }
  }
  if (used != params.size())
    throw Error(fmt::format("statement takes {} values, {} given", used, params.size()));
  return out;
}

void Connection::QueryPlain(const std::string& sql, const RowCallback& each) {
  MYSQL* m = Handle(mysql_);
  if (mysql_real_query(m, sql.data(), sql.size())) Fail();
  MYSQL_RES* result = mysql_store_result(m);
  if (!result) {
    // No result is normal for a statement without columns; with columns it means that fetching
    // failed.
    if (mysql_field_count(m) != 0) Fail();
    return;
  }
  std::unique_ptr<MYSQL_RES, void (*)(MYSQL_RES*)> owner(result, mysql_free_result);
  PlainRow row(result, mysql_fetch_fields(result), mysql_num_rows(result));
  while (row.Next()) each(row);
}

void Connection::Ping() {
  Waiting waiting(*this);
  if (mysql_ping(Handle(mysql_))) Fail();
}

bool Connection::LooksAlive() const {
  if (broken_) return false;
  // An idle link has nothing to read: data or an end of stream means the server spoke last.
  pollfd link{static_cast<int>(mysql_get_socket(Handle(mysql_))), POLLIN | POLLRDHUP, 0};
  // A timeout of 0 returns at once. A failing poll also counts as alive, leaving the verdict to
  // the next use of the link.
  return ::poll(&link, 1, 0) <= 0;
}

// On a cluster node that makes reads wait for the cluster's earlier commits, the wait happens
// once, at START TRANSACTION. A read later in the transaction must not wait again: it would wait
// for a write set from another node that needs a row this transaction has locked, and the node
// cannot abort a transaction while it waits so; only a timeout would end both.
void Connection::Begin() {
  // Runs before in_transaction_ is set, as the check ahead of the statement would otherwise miss a
  // transaction that has not started.
  Execute("START TRANSACTION");
  in_transaction_ = true;
  transaction_lost_ = false;
  CheckTransaction();
  // Passes true because this SET changes no rows: a transaction lost by now can be run again.
  if (!sync_wait_.empty()) Run("SET SESSION wsrep_sync_wait = 0", {}, true);
}
// The reads' wait is set back before the COMMIT, so that a failure to do so fails the
// transaction rather than a transaction that committed.
void Connection::Commit() {
  // The server accepts a COMMIT without a transaction, so a lost one has to be caught here or it
  // would look committed.
  CheckTransaction();
  if (!sync_wait_.empty()) Run("SET SESSION wsrep_sync_wait = " + sync_wait_, {}, true);
  // Cleared first: after the COMMIT the server reports no transaction, which the check in Run
  // would take for a loss.
  in_transaction_ = false;
  Execute("COMMIT");
}
void Connection::Rollback() {
  // With both flags cleared, the checks let ROLLBACK through even after the transaction was lost.
  in_transaction_ = false;
  transaction_lost_ = false;
  Execute("ROLLBACK");
  if (!sync_wait_.empty()) Execute("SET SESSION wsrep_sync_wait = " + sync_wait_);
}

// The mutex guards idle and open. open counts the connections that are idle, lent or being opened,
// so each path that drops one must lower it.
struct Pool::State {
  struct Idle {
    std::unique_ptr<Connection> connection;
    std::chrono::steady_clock::time_point since;
  };
  std::mutex mutex;
  std::condition_variable available;
  std::vector<Idle> idle;
  std::size_t open = 0;
};

Pool::Pool(Options options, std::size_t max_size)
    : options_(std::move(options)),
      max_size_(max_size == 0 ? 1 : max_size),
      state_(std::make_unique<State>()) {
  // Opened at once, so a wrong address or password fails the construction of the pool and not the
  // first Acquire.
  auto first = std::make_unique<Connection>(options_);
  first->Ping();
  state_->open = 1;
  state_->idle.push_back({std::move(first), std::chrono::steady_clock::now()});
}

// Defined here, where State is complete. Leases must be gone by now, as their destructors call
// Release on the pool.
Pool::~Pool() = default;

Pool::Lease& Pool::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    // The connection held so far goes back first. Moving leaves other without one, so its
    // destructor releases nothing.
    if (connection_) pool_->Release(std::move(connection_));
    pool_ = other.pool_;
    connection_ = std::move(other.connection_);
  }
  return *this;
}

Pool::Lease::~Lease() {
  if (connection_) pool_->Release(std::move(connection_));
}

Pool::Lease Pool::Acquire() {
  using Clock = std::chrono::steady_clock;
  // One deadline covers all turns of the loop and whatever wait is handed on: were kAcquireTimeout
  // 10 s and 3 s spent queueing, 7 s would remain.
  const auto deadline = Clock::now() + kAcquireTimeout;
  std::unique_lock lock(state_->mutex);
  for (;;) {
    const bool ready = state_->available.wait_until(
        lock, deadline, [&] { return !state_->idle.empty() || state_->open < max_size_; });
    if (!ready) {
      throw DBError(CR_CONNECTION_ERROR,
                    fmt::format("no database connection came free within {} s: all {} are in use",
                                kAcquireTimeout.count(), max_size_));
    }
    if (state_->idle.empty()) break;
    // Takes the connection released last, the one least likely to need a ping.
    State::Idle idle = std::move(state_->idle.back());
    state_->idle.pop_back();
    if (!idle.connection->LooksAlive()) {
      idle.connection.reset();
      // Frees a slot, so the next turn passes the wait at once.
      --state_->open;
      continue;
    }
    idle.connection->LimitWait(deadline - Clock::now());
    if (Clock::now() - idle.since < kCheckAfterIdle) return Lease(this, std::move(idle.connection));
    // Idle a while: the server may have restarted or closed it since.
    lock.unlock();
    const auto asked = Clock::now();
    try {
      idle.connection->Ping();
      return Lease(this, std::move(idle.connection));
    } catch (const DBError&) {
      idle.connection.reset();
      lock.lock();
      --state_->open;
      state_->available.notify_one();
      // A server that restarted refuses at once and a fresh connection will do; one that does
      // not answer would only make the request wait again.
      if (Clock::now() - asked > std::chrono::seconds(1)) throw;
    }
  }
  // The slot is claimed before unlocking; otherwise several threads could connect at the same time
  // and exceed max_size_.
  ++state_->open;
  lock.unlock();
  try {
    return Lease(this, std::make_unique<Connection>(options_, deadline - Clock::now()));
  } catch (...) {
    lock.lock();
    // Gives the claimed slot back and wakes a waiter, who may try in its turn.
    --state_->open;
    state_->available.notify_one();
    throw;
  }
}

void Pool::Release(std::unique_ptr<Connection> connection) {
  std::lock_guard lock(state_->mutex);
  if (connection->Broken()) {
    --state_->open;
    connection.reset();
  } else {
    state_->idle.push_back({std::move(connection), std::chrono::steady_clock::now()});
  }
  // Both cases let one waiter go on, either with the idle connection or with the freed slot.
  state_->available.notify_one();
}

std::size_t DefaultPoolSize() {
  std::size_t threads = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the number is unknown, and the minimum of 4 covers
  // that; 8 threads give 16.
  return std::max<std::size_t>(4, 2 * threads);
}

}  // namespace lib::sql
