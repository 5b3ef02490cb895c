#pragma once
// The address of a MySQL-protocol database: "mysql://USER@HOST:PORT/DBNAME", optionally followed by
// "?" and options "key=value" joined by "&". The password never travels in this text.
#include <string>
#include <string_view>

namespace lib::sql {

enum class TimeZone { Local, UTC };

struct Options {
  std::string user;
  std::string password;
  std::string host;
  unsigned port = 3306;
  std::string database;
  // "utf8" is taken as utf8mb4: the three-byte "utf8" of the server cannot hold every character.
  std::string charset = "utf8mb4";
  bool parse_time = true;
  // Read from "loc" and kept; times nevertheless travel as UTC (see Connection), which keeps
  // every instant whatever the zone of this process.
  TimeZone loc = TimeZone::UTC;
  // Statements with values run as plain text with the values escaped in them, as they do on a
  // cluster node (see Connection), instead of as prepared statements.
  bool plain_statements = false;
};

// Throws lib::Error naming what is wrong (never the password, which is not part of the text).
Options ParseDSN(std::string_view dsn);

}  // namespace lib::sql
