/*
 * Fills the global settings in two passes: Load first reads each variable through Reader, which
 * applies defaults and rejects malformed flags and numbers, then checks the stored values for
 * syntax and range. The first problem throws SettingError and ends the load, so settings assigned
 * before it keep their new values. ListenPort parses what Load stored and therefore belongs after
 * it.
 */
#include "core/config/config.h"

#include <charconv>
#include <cstdlib>

#include "lib/error.h"
#include "lib/sql/dsn.h"

namespace config {
namespace {

std::optional<std::string> FromEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

class Reader {
 public:
  // An empty lookup, which is what Load's default argument passes, is replaced by the process
  // environment, since calling an empty std::function would throw.
  explicit Reader(const Lookup& lookup) : lookup_(lookup ? lookup : Lookup(FromEnvironment)) {}

  // The fallback applies only when the variable is absent. One set to the empty string stays
  // empty, which is why Load tests AdminUsername and VarDir afterwards.
  void Text(const char* name, std::string& out, std::string_view fallback) {
    auto value = lookup_(name);
    out = value ? *value : std::string(fallback);
  }

  void Required(const char* name, std::string& out) {
    auto value = lookup_(name);
    if (!value || value->empty()) throw SettingError(std::string(name) + " must be set");
    out = *value;
  }

  void Flag(const char* name, bool& out, bool fallback) {
    auto value = lookup_(name);
    out = fallback;
    if (!value) return;
    // Only these exact lower-case words count; "True", "1" and an empty value all throw.
    if (*value == "true") {
      out = true;
    } else if (*value == "false") {
      out = false;
    } else {
      throw SettingError(std::string(name) + " must be true or false");
    }
  }

  void Integer(const char* name, std::int64_t& out, std::int64_t fallback) {
    auto value = lookup_(name);
    out = fallback;
    if (!value) return;
    std::int64_t parsed = 0;
    auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), parsed);
    // The whole text must be consumed: "2x" parses as 2 but stops at the x, so it is refused.
    // Empty text, a leading plus or space and numbers beyond 64 bits are refused too.
    if (ec != std::errc{} || end != value->data() + value->size())
      throw SettingError(std::string(name) + " must be a whole number");
    out = parsed;
  }

 private:
  Lookup lookup_;
};

std::optional<unsigned> PortOf(const std::string& address) {
  // The last colon separates the port, so "[::1]:3000" gives 3000 despite the colons in the host.
  std::size_t colon = address.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  unsigned port = 0;
  const char* begin = address.data() + colon + 1;
  const char* end = address.data() + address.size();
  auto [stop, ec] = std::from_chars(begin, end, port);
  // ":70000", ":30x" and ":" give no port, while ":0" passes as port 0.
  if (ec != std::errc{} || stop != end || begin == end || port > 65535) return std::nullopt;
  return port;
}

// Runs a parser over a setting and reports its failure under the variable's name.
template <typename F>
void Check(const char* name, F&& parse) {
  try {
    parse();
  } catch (const lib::Error& e) {
    // The parser's own message is passed on, so what it says also reaches whoever reads the
    // SettingError.
    throw SettingError(std::string(name) + " cannot be read: " + e.what());
  }
}

}  // namespace

void Load(const Lookup& lookup) {
  Reader env(lookup);
  env.Text("SOLVIA_DB_CONNECTION", DBConnection, "mysql://root@127.0.0.1:3306/solvia_dev");
  env.Text("SOLVIA_DB_PASSWORD", DBPassword, "");
  env.Text("SOLVIA_DB_CONNECTION_OPTS", DBConnectionOpts, "charset=utf8&parseTime=True&loc=Local");
  env.Flag("SOLVIA_RESET_ON_BOOT", ResetOnBoot, false);
  env.Flag("SOLVIA_AUTO_MIGRATE_ON_BOOT", AutoMigrateOnBoot, true);
  env.Flag("SOLVIA_REGENERATE_ON_BOOT", RegenerateOnBoot, false);
  env.Text("SOLVIA_ADMIN_USERNAME", AdminUsername, "admin");
  env.Required("SOLVIA_ADMIN_PASSWORD", AdminPassword);
  env.Text("SOLVIA_DOMAIN", Domain, "school.example");
  env.Text("SOLVIA_DOCUMENT_ROOT_DIR", DocumentRootDir, "documents/");
  env.Text("SOLVIA_DOCUMENT_CONFIG_FN", DocumentConfigFn, "config.yaml");
  env.Integer("SOLVIA_DOCUMENT_MAX_BYTES", DocumentMaxBytes, std::int64_t{1} << 20);
  env.Integer("SOLVIA_LOG_LEVEL", LogLevel, 2);
  env.Required("SOLVIA_SESSION_STORE_KEY", SessionStoreKey);
  env.Required("SOLVIA_TOKEN_SIGNING_KEY", TokenSigningKey);
  env.Text("SOLVIA_LISTEN_ADDR", ListenAddr, ":3000");
  env.Text("SOLVIA_VAR_DIR", VarDir, "var/");
  env.Integer("SOLVIA_MAX_UPLOAD_BYTES", MaxUploadBytes, std::int64_t{1} << 30);
  env.Integer("SOLVIA_MAX_IMPORT_FIELD_BYTES", MaxImportFieldBytes, std::int64_t{64} << 10);

  Check("SOLVIA_DB_CONNECTION", [] { lib::sql::ParseDSN(DBConnection); });
  // The options are parsed behind a placeholder address, so a failure here comes from them and is
  // reported under their own variable.
  Check("SOLVIA_DB_CONNECTION_OPTS",
        [] { lib::sql::ParseDSN("mysql://u@h/d?" + DBConnectionOpts); });
  if (AdminUsername.empty()) throw SettingError("SOLVIA_ADMIN_USERNAME must not be empty");
  if (VarDir.empty()) throw SettingError("SOLVIA_VAR_DIR must not be empty");
  if (!PortOf(ListenAddr)) throw SettingError("SOLVIA_LISTEN_ADDR must be HOST:PORT or :PORT");
  if (MaxUploadBytes <= 0) throw SettingError("SOLVIA_MAX_UPLOAD_BYTES must be a positive number");
  if (MaxImportFieldBytes <= 0)
    throw SettingError("SOLVIA_MAX_IMPORT_FIELD_BYTES must be a positive number");
  if (DocumentMaxBytes <= 0)
    throw SettingError("SOLVIA_DOCUMENT_MAX_BYTES must be a positive number");
}

unsigned ListenPort() {
  // Before Load the address is empty and the result is 0.
  return PortOf(ListenAddr).value_or(0);
}

}  // namespace config
