#include "core/api/teachers_links.h"

#include <fmt/format.h>
#include <boost/json/parser.hpp>

#include "core/config/config.h"
#include "lib/error.h"
#include "lib/form/text.h"
#include "lib/sql/dsn.h"

namespace api {

std::vector<std::string> readLinkRequest(std::string_view body) {
  boost::json::parser parser;
  boost::system::error_code ec;
  // Only the first value counts: parsing stops where it ends.
  parser.write_some(body.data(), body.size(), ec);
  if (ec) {
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos)
      throw lib::Error("the link request is empty");
    throw lib::Error(fmt::format("the link request is not JSON: {}", ec.message()));
  }
  boost::json::value request = parser.release();
  if (!request.is_object()) throw lib::Error("the link request is not a JSON object");
  const boost::json::value* ids = nullptr;
  // Of several keys that spell "ids" the last one counts.
  for (const auto& member : request.get_object())
    if (lib::form::EqualFold(member.key(), "ids")) ids = &member.value();
  std::vector<std::string> out;
  if (!ids || ids->is_null()) return out;
  if (!ids->is_array()) throw lib::Error("\"ids\" of the link request is not a list");
  for (const boost::json::value& id : ids->get_array()) {
    if (!id.is_string())
      throw lib::Error("\"ids\" of the link request holds a value that is no text");
    out.emplace_back(id.get_string());
  }
  return out;
}

lib::json::Zone recordZone() {
  // The settings are fixed before start-up, so the zone is read from them once.
  static const lib::json::Zone zone = [] {
    auto options =
        lib::sql::ParseDSN(fmt::format("{}?{}", config::DBConnection, config::DBConnectionOpts));
    return options.loc == lib::sql::TimeZone::UTC ? lib::json::Zone::UTC : lib::json::Zone::Local;
  }();
  return zone;
}

}  // namespace api
