#pragma once
// Header values of the form `value; name=token; name="quoted"`: Content-Type and
// Content-Disposition.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lib::http {

struct MediaType {
  // Lower case: "multipart/form-data", "form-data".
  std::string value;
  // Names in lower case, values unquoted, in order.
  std::vector<std::pair<std::string, std::string>> params;

  // The parameter's value, or nothing when absent.
  std::optional<std::string_view> Param(std::string_view name) const;
};

// Nothing when the text does not follow the grammar (a value that is a token or token/token,
// then parameters whose values are tokens or quoted strings, no name twice).
std::optional<MediaType> ParseMediaType(std::string_view text);

}  // namespace lib::http
