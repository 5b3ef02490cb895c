// solvia-db-address: the database address of the settings, as shell assignments (user, host,
// port, database), so that scripts/run reads it with the server's own parser and defaults.
// Exit status 2 when the settings or the address cannot be read.
#include <fmt/format.h>

#include <cstdlib>
#include <optional>
#include <set>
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

// The settings from the environment; the secrets, which the address does not need, may be absent.
std::optional<std::string> Setting(const std::string& name) {
  static const std::set<std::string, std::less<>> kSecrets = {
      "SOLVIA_ADMIN_PASSWORD", "SOLVIA_SESSION_STORE_KEY", "SOLVIA_TOKEN_SIGNING_KEY"};
  const char* value = std::getenv(name.c_str());
  if (kSecrets.contains(name) && !(value && *value)) return std::string("unused");
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace

int main() {
  try {
    config::Load(Setting);
    lib::sql::Options address = lib::sql::ParseDSN(config::DBConnection);
    fmt::print("user={}\nhost={}\nport={}\ndatabase={}\n", Quoted(address.user),
               Quoted(address.host), address.port, Quoted(address.database));
  } catch (const std::exception& e) {
    fmt::print(stderr, "{}\n", e.what());
    return 2;
  }
  return 0;
}
