#pragma once
// The limit side of the database benchmarks: Connector/C straight, without our layer.
#include <mysql.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "lib/sql/dsn.h"

namespace bench {

// Ends the benchmark with the client library's message when `ok` is false.
inline void Check(bool ok, MYSQL* m, MYSQL_STMT* s = nullptr) {
  if (ok) return;
  std::cerr << (s ? mysql_stmt_error(s) : mysql_error(m)) << "\n";
  std::exit(1);
}

// A connection with the character set and the found-rows flag our own connections use.
inline MYSQL* ConnectRaw(const lib::sql::Options& o) {
  MYSQL* m = mysql_init(nullptr);
  mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  Check(mysql_real_connect(m, o.host.c_str(), o.user.c_str(), o.password.c_str(),
                           o.database.c_str(), o.port, nullptr, CLIENT_FOUND_ROWS) != nullptr,
        m);
  return m;
}

// Executes a prepared statement (its parameters bound already), stores the result and fetches
// every row into buffers of the columns' own types, as a client that reads the rows must.
// Returns the number of rows.
inline std::size_t ExecuteAndFetchAll(MYSQL* m, MYSQL_STMT* stmt) {
  Check(!mysql_stmt_execute(stmt), m, stmt);
  Check(!mysql_stmt_store_result(stmt), m, stmt);
  MYSQL_RES* meta = mysql_stmt_result_metadata(stmt);
  std::size_t rows = 0;
  if (meta) {
    unsigned n = mysql_num_fields(meta);
    MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    std::vector<MYSQL_BIND> out(n);
    std::vector<std::vector<char>> buffers(n);
    std::vector<unsigned long> lengths(n);
    std::vector<my_bool> nulls(n);
    for (unsigned i = 0; i < n; ++i) {
      buffers[i].resize(std::max<unsigned long>(fields[i].max_length + 1, sizeof(MYSQL_TIME)));
      std::memset(&out[i], 0, sizeof(MYSQL_BIND));
      out[i].buffer_type = fields[i].type;
      out[i].buffer = buffers[i].data();
      out[i].buffer_length = buffers[i].size();
      out[i].length = &lengths[i];
      out[i].is_null = &nulls[i];
      out[i].is_unsigned = (fields[i].flags & UNSIGNED_FLAG) != 0;
    }
    Check(!mysql_stmt_bind_result(stmt, out.data()), m, stmt);
    while (mysql_stmt_fetch(stmt) == 0) ++rows;
    mysql_free_result(meta);
  }
  mysql_stmt_free_result(stmt);
  return rows;
}

}  // namespace bench
