// The limit of a page: the statements the page runs, read from a file one per line, executed
// in turn from many connections at once through Connector/C, each statement prepared once per
// connection and every row of every result fetched. Prints one line of figures:
//   requests=N seconds=S rps=R p50_ms=A p99_ms=B
//
//   pages_limit DSN STATEMENTS_FILE CONNECTIONS SECONDS

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/sql/dsn.h"
#include "support/raw_mysql.h"

namespace {

using Clock = std::chrono::steady_clock;
unsigned long long kSomeID = 1;

// One connection's loop: the page's statements again and again until `end`; the time of each
// round goes into `latencies` (microseconds).
void Run(const lib::sql::Options& options, const std::vector<std::string>& statements,
         Clock::time_point end, std::vector<double>& latencies) {
  MYSQL* m = bench::ConnectRaw(options);
  // The session the server's own connections have: a fixed zone spares MariaDB the system's
  // local-time conversion (and its lock) on every timestamp it sends.
  bench::Check(!mysql_query(m, "SET time_zone = '+00:00'"), m);
  std::vector<MYSQL_STMT*> prepared;
  for (const std::string& sql : statements) {
    MYSQL_STMT* stmt = mysql_stmt_init(m);
    my_bool update_max = 1;
    mysql_stmt_attr_set(stmt, STMT_ATTR_UPDATE_MAX_LENGTH, &update_max);
    bench::Check(!mysql_stmt_prepare(stmt, sql.data(), sql.size()), m, stmt);
    // The log writes the values of a statement in place of its marks, all but an occasional
    // one; such a mark gets the id 1.
    if (unsigned marks = mysql_stmt_param_count(stmt)) {
      std::vector<MYSQL_BIND> binds(marks);
      for (MYSQL_BIND& b : binds) {
        std::memset(&b, 0, sizeof b);
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.buffer = &kSomeID;
        b.is_unsigned = 1;
      }
      bench::Check(!mysql_stmt_bind_param(stmt, binds.data()), m, stmt);
    }
    prepared.push_back(stmt);
  }
  while (Clock::now() < end) {
    auto start = Clock::now();
    for (MYSQL_STMT* stmt : prepared) bench::ExecuteAndFetchAll(m, stmt);
    latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  for (MYSQL_STMT* stmt : prepared) mysql_stmt_close(stmt);
  mysql_close(m);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: pages_limit DSN STATEMENTS_FILE CONNECTIONS SECONDS\n");
    return 2;
  }
  lib::sql::Options options = lib::sql::ParseDSN(argv[1]);
  std::vector<std::string> statements;
  std::ifstream in(argv[2]);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) statements.push_back(line);
  int connections = std::stoi(argv[3]);
  double seconds = std::stod(argv[4]);

  mysql_library_init(0, nullptr, nullptr);
  std::vector<std::vector<double>> latencies(connections);
  std::vector<std::thread> threads;
  auto start = Clock::now();
  auto end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (int i = 0; i < connections; ++i)
    threads.emplace_back([&, i] {
      mysql_thread_init();
      Run(options, statements, end, latencies[i]);
      mysql_thread_end();
    });
  for (auto& t : threads) t.join();
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  auto at = [&](double q) {
    return all.empty() ? 0.0 : all[std::size_t(q * (all.size() - 1))] / 1000;
  };
  std::printf("requests=%zu seconds=%.2f rps=%.1f p50_ms=%.3f p99_ms=%.3f\n", all.size(), elapsed,
              all.size() / elapsed, at(0.50), at(0.99));
  mysql_library_end();
  return 0;
}
