// A 10,000-row teachers file imported through the real upload endpoint: the server binary runs
// as a child process on a free port with a database of its own, and each iteration posts the file
// as a logged-in browser would. Beside it, in the same iteration, the limit: the very statements
// our teacher create runs for those rows (one transaction per teacher, captured once through
// Connection::Observe), replayed through raw Connector/C prepared statements with nothing else
// around them, with the values bound ahead. Both report rows per second; the end of the run
// prints the medians and the median of the rounds' ratios.
//
//   SOLVIA_TEST_DB_CONNECTION=mysql://root@127.0.0.1:3399/x build/bench/import/bench_import
//
// SOLVIA_BIN overrides the server binary; SOLVIA_BENCH_ROWS the number of rows,
// SOLVIA_BENCH_ROUNDS the number of rounds (5).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <boost/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/config/config.h"
#include "lib/jwt/jwt.h"
#include "lib/session/session.h"
#include "lib/sql/dsn.h"
#include "lib/sql/sql.h"
#include "orm/import.h"
#include "orm/migrate.h"
#include "support/raw_mysql.h"

namespace {

constexpr char kSessionKey[] = "bench-session-key-0123456789abcdef";
constexpr char kTokenKey[] = "bench-token-key-0123456789abcdef";
constexpr char kDomain[] = "school.example";

[[noreturn]] void Die(const std::string& message) {
  std::cerr << "bench_import: " << message << "\n";
  std::exit(1);
}

struct Statement {
  std::string sql;
  std::vector<lib::sql::Param> params;
};

struct Fixture {
  int rows = 10000;
  lib::sql::Options server_db;  // the database the child server imports into
  lib::sql::Options limit_db;   // the database the raw replay writes
  std::string csv;
  std::vector<Statement> statements;  // what our create ran for every row, in order
  pid_t child = 0;
  int port = 0;
  std::string cookie;
  std::string log_path;
};

Fixture* fixture = nullptr;
double ours_rate = 0;
double limit_rate = 0;
double median_ratio = 0;

lib::sql::Options Fresh(const lib::sql::Options& base, const std::string& name) {
  lib::sql::Options server = base;
  server.database.clear();
  lib::sql::Connection admin(server);
  admin.Execute("DROP DATABASE IF EXISTS `" + name + "`");
  admin.Execute("CREATE DATABASE `" + name + "` CHARACTER SET utf8mb4");
  lib::sql::Options out = base;
  out.database = name;
  return out;
}

std::uint64_t CountTeachers(const lib::sql::Options& db) {
  lib::sql::Connection c(db);
  std::uint64_t n = 0;
  c.Query("SELECT COUNT(*) FROM teachers WHERE ? = ?", std::vector<lib::sql::Param>{1, 1},
          [&](const lib::sql::Row& r) { n = r.Unsigned(0); });
  return n;
}

void Truncate(const lib::sql::Options& db) {
  lib::sql::Connection c(db);
  c.Execute("TRUNCATE teachers");
}

// Names as a school's list would hold them: spaces, apostrophes and accents in some.
std::pair<std::string, std::string> NameOf(int i) {
  static const char* first[] = {
      "Maria",  "Giovanni",   "Anna Maria", "Luca",   "Chiara", "Marco",  "Francesca", "Nicolò",
      "Giulia", "Pier Paolo", "Sara",       "Andrea", "Elena",  "Matteo", "Lucia",     "Davide"};
  static const char* last[] = {"Rossi",   "D'Angelo", "Esposito", "De Luca", "Bianchi", "Romano",
                               "Colombo", "Ricci",    "Marino",   "Greco",   "Bruno",   "Gallo",
                               "Conti",   "Mancini",  "Costa",    "Giordano"};
  return {first[i % 16], fmt::format("{} {}", last[(i / 16) % 16], i)};
}

// Runs our create for every row once, with every statement observed on the one connection.
void Capture(Fixture& f) {
  config::Domain = kDomain;
  orm::DB db(std::make_shared<lib::sql::Pool>(f.limit_db, 1));
  orm::Migrate(db);
  db.WithConnection([&](lib::sql::Connection& c) {
    c.Observe([&](std::string_view sql, lib::sql::Params params) {
      f.statements.push_back({std::string(sql), {params.begin(), params.end()}});
    });
  });
  orm::Kind<orm::Teacher> kind;
  for (int i = 0; i < f.rows; ++i) {
    auto [name, surname] = NameOf(i);
    if (auto failure = kind.Create(db, {{"name", name}, {"surname", surname}}))
      Die("capturing the create: " + failure->message);
  }
  db.WithConnection([](lib::sql::Connection& c) { c.Observe(nullptr); });
  Truncate(f.limit_db);

  std::map<std::string, int> kinds;
  for (const Statement& s : f.statements) ++kinds[s.sql];
  std::cout << "our create, per teacher (" << f.statements.size() << " statements for " << f.rows
            << " rows):\n";
  for (const auto& [sql, n] : kinds)
    std::cout << "  " << static_cast<double>(n) / f.rows << " x " << sql << "\n";
}

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Die("bind");
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  close(fd);
  return -1;
}

void StartServer(Fixture& f) {
  const char* bin = std::getenv("SOLVIA_BIN");
  std::string binary = bin ? bin : SOLVIA_SERVER_BIN;
  f.port = FreePort();
  f.log_path = fmt::format("/tmp/bench_import_server_{}.log", getpid());
  std::vector<std::string> env = {
      "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
      fmt::format("SOLVIA_DB_CONNECTION=mysql://{}@{}:{}/{}", f.server_db.user, f.server_db.host,
                  f.server_db.port, f.server_db.database),
      "SOLVIA_DB_PASSWORD=" + f.server_db.password,
      "SOLVIA_ADMIN_PASSWORD=bench-admin-password",
      std::string("SOLVIA_SESSION_STORE_KEY=") + kSessionKey,
      std::string("SOLVIA_TOKEN_SIGNING_KEY=") + kTokenKey,
      std::string("SOLVIA_DOMAIN=") + kDomain,
      fmt::format("SOLVIA_LISTEN_ADDR=127.0.0.1:{}", f.port),
  };
  f.child = fork();
  if (f.child < 0) Die("fork");
  if (f.child == 0) {
    // The request log (stdout) is dropped; the application log goes to a file for failures.
    int null = open("/dev/null", O_WRONLY);
    int log = open(f.log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 1);
    dup2(log, 2);
    if (chdir(SOLVIA_SOURCE_DIR) != 0) _exit(126);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {binary.data(), nullptr};
    execve(binary.c_str(), argv, envp.data());
    _exit(127);
  }
  for (int i = 0; i < 600; ++i) {
    int status = 0;
    if (waitpid(f.child, &status, WNOHANG) == f.child) {
      f.child = 0;
      Die("the server " + binary + " exited at start; see " + f.log_path);
    }
    if (int fd = Connect(f.port); fd >= 0) {
      close(fd);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Die("the server did not listen; see " + f.log_path);
}

void StopServer(Fixture& f) {
  if (f.child <= 0) return;
  kill(f.child, SIGTERM);
  int status = 0;
  waitpid(f.child, &status, 0);
  f.child = 0;
}

std::string SessionCookie() {
  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  std::string token = lib::jwt::Hs256(kTokenKey).Sign(
      {{"admin", true}, {"name", "admin"}, {"exp", now.time_since_epoch().count() + 86400}});
  auto value = lib::session::Store(kSessionKey).Encode("login-session", {{"token", token}}, now);
  if (!value) Die("cannot encode the session cookie");
  return "login-session=" + value.value();
}

// The whole request as a browser sends the upload form.
std::string UploadRequest(const Fixture& f) {
  const std::string boundary = "----solviabench7MA4YWxkTrZu0gW";
  std::string body = "--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"teachers_import\"; "
                     "filename=\"docenti.csv\"\r\nContent-Type: text/csv\r\n\r\n" +
                     f.csv + "\r\n--" + boundary + "--\r\n";
  return fmt::format(
      "POST /teachers/import HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nCookie: {}\r\nContent-Type: "
      "multipart/form-data; boundary={}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
      f.port, f.cookie, boundary, body.size(), body);
}

// Sends the request and returns the whole reply (the server closes after it).
std::string Exchange(int port, const std::string& request) {
  int fd = Connect(port);
  if (fd < 0) Die("cannot connect to the server");
  for (std::size_t sent = 0; sent < request.size();) {
    ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) Die("send");
    sent += static_cast<std::size_t>(n);
  }
  std::string reply;
  char buffer[8192];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, n);
  close(fd);
  return reply;
}

Fixture* Setup() {
  const char* address = std::getenv("SOLVIA_TEST_DB_CONNECTION");
  if (!address) return nullptr;
  auto f = std::make_unique<Fixture>();
  if (const char* rows = std::getenv("SOLVIA_BENCH_ROWS")) f->rows = std::atoi(rows);
  lib::sql::Options base = lib::sql::ParseDSN(address);
  if (const char* password = std::getenv("SOLVIA_TEST_DB_PASSWORD")) base.password = password;
  f->server_db = Fresh(base, "import_bench");
  f->limit_db = Fresh(base, "import_bench_limit");
  f->csv = "NOME,COGNOME\n";
  for (int i = 0; i < f->rows; ++i) {
    auto [name, surname] = NameOf(i);
    f->csv += name + "," + surname + "\n";
  }
  Capture(*f);
  StartServer(*f);
  f->cookie = SessionCookie();
  return f.release();
}

// One captured statement with its values bound, ready to execute.
struct Prepared {
  MYSQL_STMT* stmt = nullptr;  // null: plain text without values
  const std::string* sql = nullptr;
  std::vector<MYSQL_BIND> binds;
  std::vector<long long> integers;
  std::vector<char> flags;
  std::vector<MYSQL_TIME> times;
};

MYSQL_TIME ToMysqlTime(lib::sql::Time t) {
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(micros / 1000000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  MYSQL_TIME out{};
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  out.second_part = static_cast<unsigned long>(micros % 1000000);
  out.time_type = MYSQL_TIMESTAMP_DATETIME;
  return out;
}

void Bind(Prepared& p, const std::vector<lib::sql::Param>& params) {
  std::size_t n = params.size();
  p.binds.assign(n, MYSQL_BIND{});
  p.integers.assign(n, 0);
  p.flags.assign(n, 0);
  p.times.assign(n, MYSQL_TIME{});
  for (std::size_t i = 0; i < n; ++i) {
    MYSQL_BIND& b = p.binds[i];
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) {
            b.buffer_type = MYSQL_TYPE_NULL;
          } else if constexpr (std::is_same_v<T, std::uint64_t> ||
                               std::is_same_v<T, std::int64_t>) {
            p.integers[i] = static_cast<long long>(value);
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &p.integers[i];
            b.is_unsigned = std::is_same_v<T, std::uint64_t>;
          } else if constexpr (std::is_same_v<T, bool>) {
            p.flags[i] = value ? 1 : 0;
            b.buffer_type = MYSQL_TYPE_TINY;
            b.buffer = &p.flags[i];
          } else if constexpr (std::is_same_v<T, std::string>) {
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = const_cast<char*>(value.data());
            b.buffer_length = value.size();
          } else {
            p.times[i] = ToMysqlTime(value);
            b.buffer_type = MYSQL_TYPE_DATETIME;
            b.buffer = &p.times[i];
          }
        },
        params[i]);
  }
}

// A raw connection set up as ours are (lib::sql::Connection): the character set, the found-rows
// flag and the bounds on connecting and on every read and write, so that the two sides differ in
// our layer alone.
MYSQL* ConnectLikeOurs(const lib::sql::Options& o) {
  MYSQL* m = mysql_init(nullptr);
  mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  unsigned int connect_timeout = lib::sql::Connection::kConnectTimeout;
  unsigned int io_timeout = lib::sql::Connection::kIoTimeout;
  mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
  mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &io_timeout);
  mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &io_timeout);
  bench::Check(
      mysql_real_connect(m, o.host.c_str(), o.user.c_str(), o.password.c_str(), o.database.c_str(),
                         o.port, nullptr, CLIENT_FOUND_ROWS) != nullptr,
      m);
  return m;
}

// The captured statements on a raw connection in our session, each text prepared once as ours
// are, every execution's values bound ahead.
struct Replay {
  MYSQL* m = nullptr;
  std::map<std::string, MYSQL_STMT*> prepared;
  std::vector<Prepared> run;

  explicit Replay(const Fixture& f) : m(ConnectLikeOurs(f.limit_db)), run(f.statements.size()) {
    bench::Check(!mysql_query(m,
                              "SET time_zone = '+00:00', sql_mode = CONCAT_WS(',', "
                              "NULLIF(@@sql_mode, ''), 'STRICT_ALL_TABLES')"),
                 m);
    for (std::size_t i = 0; i < run.size(); ++i) {
      const Statement& s = f.statements[i];
      run[i].sql = &s.sql;
      if (s.params.empty()) continue;
      MYSQL_STMT*& stmt = prepared[s.sql];
      if (!stmt) {
        stmt = mysql_stmt_init(m);
        bench::Check(!mysql_stmt_prepare(stmt, s.sql.data(), s.sql.size()), m, stmt);
      }
      run[i].stmt = stmt;
      Bind(run[i], s.params);
    }
  }
  ~Replay() {
    for (auto& [sql, stmt] : prepared) mysql_stmt_close(stmt);
    mysql_close(m);
  }

  // One whole replay on emptied tables; its seconds.
  double Once(const Fixture& f) {
    Truncate(f.limit_db);
    auto start = std::chrono::steady_clock::now();
    for (Prepared& p : run) {
      if (!p.stmt) {
        bench::Check(!mysql_real_query(m, p.sql->data(), p.sql->size()), m);
        if (MYSQL_RES* result = mysql_store_result(m)) mysql_free_result(result);
        continue;
      }
      bench::Check(!mysql_stmt_bind_param(p.stmt, p.binds.data()), m, p.stmt);
      bench::Check(!mysql_stmt_execute(p.stmt), m, p.stmt);
      benchmark::DoNotOptimize(mysql_stmt_insert_id(p.stmt));
      mysql_stmt_free_result(p.stmt);
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (CountTeachers(f.limit_db) != static_cast<std::uint64_t>(f.rows))
      Die("the replay stored another number of teachers");
    return took.count();
  }
};

double Median(std::vector<double> xs) {
  std::sort(xs.begin(), xs.end());
  std::size_t n = xs.size();
  return n % 2 ? xs[n / 2] : (xs[n / 2 - 1] + xs[n / 2]) / 2;
}

// Each iteration imports the file through the endpoint (the timed part) and replays the limit,
// so that both see the same state of the machine; the rates and their ratio are the medians over
// the iterations. The two take turns going first: whichever runs second meets the database still
// purging and flushing the rows the first one wrote.
void BM_ImportBesideLimit(benchmark::State& state) {
  if (!fixture) return state.SkipWithError("SOLVIA_TEST_DB_CONNECTION is not set");
  const std::string request = UploadRequest(*fixture);
  Replay replay(*fixture);
  std::vector<double> ours, limit, ratio;
  for (auto _ : state) {
    const bool limit_first = ours.size() % 2 == 1;
    double limit_seconds = limit_first ? replay.Once(*fixture) : 0;
    Truncate(fixture->server_db);
    auto start = std::chrono::steady_clock::now();
    std::string reply = Exchange(fixture->port, request);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    if (!reply.starts_with("HTTP/1.1 303"))
      return state.SkipWithError(("the import failed: " + reply.substr(0, 400)).c_str());
    if (CountTeachers(fixture->server_db) != static_cast<std::uint64_t>(fixture->rows))
      return state.SkipWithError("the import stored another number of teachers");
    if (!limit_first) limit_seconds = replay.Once(*fixture);
    ours.push_back(fixture->rows / took.count());
    limit.push_back(fixture->rows / limit_seconds);
    ratio.push_back(ours.back() / limit.back());
    std::cerr << fmt::format(
        "round {}: endpoint {:.0f} rows/s, limit {:.0f} rows/s, ratio {:.2f}{}\n", ratio.size(),
        ours.back(), limit.back(), ratio.back(), limit_first ? " (limit first)" : "");
  }
  ours_rate = Median(ours);
  limit_rate = Median(limit);
  median_ratio = Median(ratio);
  state.counters["rows_per_second"] = ours_rate;
  state.counters["limit_rows_per_second"] = limit_rate;
  state.counters["ratio"] = median_ratio;
  state.counters["statements_per_row"] =
      static_cast<double>(replay.run.size()) / static_cast<double>(fixture->rows);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* rounds = std::getenv("SOLVIA_BENCH_ROUNDS");
  const int round_count = rounds ? std::max(1, std::atoi(rounds)) : 5;
  benchmark::RegisterBenchmark("BM_ImportBesideLimit", BM_ImportBesideLimit)
      ->UseManualTime()
      ->Iterations(round_count)
      ->Unit(benchmark::kMillisecond);
  fixture = Setup();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (fixture) {
    StopServer(*fixture);
    unlink(fixture->log_path.c_str());
    lib::sql::Options server = fixture->server_db;
    server.database.clear();
    lib::sql::Connection admin(server);
    admin.Execute("DROP DATABASE `" + fixture->server_db.database + "`");
    admin.Execute("DROP DATABASE `" + fixture->limit_db.database + "`");
    if (ours_rate > 0 && limit_rate > 0)
      std::cout << fmt::format(
          "import through the endpoint: {:.0f} rows/s; Connector/C limit: {:.0f} rows/s; ratio "
          "{:.2f} (target >= 0.90), medians of {} interleaved rounds\n",
          ours_rate, limit_rate, median_ratio, round_count);
  }
  return 0;
}
