// solvia-db-address: the database address of the settings, as shell assignments (user, host,
// port, database), so that scripts/run reads it with the server's own parser and defaults.
// Exit status 2 when the settings or the address cannot be read.
#include <fmt/format.h>

#include <string>
#include <string_view>

#include "core/config/config.h"
#include "lib/error.h"
#include "lib/sql/dsn.h"

namespace {

// A single-quoted shell word.
std::string Quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

int main() {
  try {
    config::Load();
    lib::sql::Options address = lib::sql::ParseDSN(config::DBConnection);
    fmt::print("user={}\nhost={}\nport={}\ndatabase={}\n", Quoted(address.user),
               Quoted(address.host), address.port, Quoted(address.database));
  } catch (const std::exception& e) {
    fmt::print(stderr, "{}\n", e.what());
    return 2;
  }
  return 0;
}
