/*
 * Turns the text of a database address into an Options value or throws Error. ParseDSN cuts the
 * text at its separators and hands what follows "?" to ParseOptions, which passes each pair to
 * ApplyOption. Fields that the text does not mention keep the defaults of Options.
 */
#include "lib/sql/dsn.h"

#include <charconv>

#include "lib/error.h"

namespace lib::sql {
namespace {

// Leaves out untouched when it returns false; only the listed spellings count, so "tRUE" is
// refused.
bool ParseBool(std::string_view value, bool& out) {
  if (value == "true" || value == "True" || value == "TRUE" || value == "1") {
    out = true;
  } else if (value == "false" || value == "False" || value == "FALSE" || value == "0") {
    out = false;
  } else {
    return false;
  }
  return true;
}

void ApplyOption(Options& options, std::string_view key, std::string_view value) {
  if (key == "charset") {
    if (value.empty()) throw Error("database option charset is empty");
    options.charset = (value == "utf8" || value == "utf8mb3") ? "utf8mb4" : std::string(value);
  } else if (key == "parseTime") {
    if (!ParseBool(value, options.parse_time))
      throw Error("database option parseTime must be true or false");
  } else if (key == "loc") {
    if (value == "Local") {
      options.loc = TimeZone::Local;
    } else if (value == "UTC") {
      options.loc = TimeZone::UTC;
    } else {
      throw Error("database option loc must be Local or UTC");
    }
  } else {
    throw Error("unknown database option \"" + std::string(key) + "\"");
  }
}

void ParseOptions(Options& options, std::string_view text) {
  while (!text.empty()) {
    std::size_t amp = text.find('&');
    std::string_view pair = text.substr(0, amp);
    // The rest is cut off before the pair is checked, so the loop ends and "a=1&&b=2" merely skips
    // the empty pair.
    text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
    if (pair.empty()) continue;
    std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos)
      throw Error("database option without value: " + std::string(pair));
    // The first "=" splits, so a value may itself contain "="; a repeated key overwrites the
    // earlier value.
    ApplyOption(options, pair.substr(0, eq), pair.substr(eq + 1));
  }
}

}  // namespace

Options ParseDSN(std::string_view dsn) {
  constexpr std::string_view scheme = "mysql://";
  const std::string shape = "expected mysql://USER@HOST:PORT/DBNAME";
  if (!dsn.starts_with(scheme)) throw Error("database address: " + shape);
  std::string_view rest = dsn.substr(scheme.size());
  Options options;
  // Options go first, so that an "@" or "/" inside a value cannot be taken for a separator of the
  // address.
  if (std::size_t q = rest.find('?'); q != std::string_view::npos) {
    ParseOptions(options, rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  std::size_t at = rest.find('@');
  std::size_t slash = rest.find('/');
  if (at == std::string_view::npos || slash == std::string_view::npos || at > slash || at == 0)
    throw Error("database address: " + shape);
  options.user = std::string(rest.substr(0, at));
  // For "a@h:1/d", at is 1 and slash is 5, which leaves the three characters "h:1".
  std::string_view hostport = rest.substr(at + 1, slash - at - 1);
  options.database = std::string(rest.substr(slash + 1));
  if (options.user.find(':') != std::string::npos)
    throw Error("database address: the password goes in its own setting, not in the address");
  // Without a colon, substr(0, npos) takes the whole text as host and the default port stays.
  std::size_t colon = hostport.rfind(':');
  std::string_view host = hostport.substr(0, colon);
  if (host.empty()) throw Error("database address: host is missing; " + shape);
  options.host = std::string(host);
  if (colon != std::string_view::npos) {
    std::string_view port = hostport.substr(colon + 1);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The number must use up the whole text: "33x" stops early, and an empty port fails in
    // from_chars.
    if (ec != std::errc{} || end != port.data() + port.size() || value == 0 || value > 65535)
      throw Error("database address: bad port \"" + std::string(port) + "\"");
    options.port = value;
  }
  if (options.database.empty() || options.database.find('/') != std::string::npos)
    throw Error("database address: database name is missing; " + shape);
  return options;
}

}  // namespace lib::sql
