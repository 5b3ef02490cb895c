#pragma once
// The limit side of the database benchmarks: Connector/C straight, without our layer.
#include <mysql.h>

#include <cstdlib>
#include <iostream>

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

}  // namespace bench
