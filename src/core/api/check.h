#pragma once
// The checks a form passes before anything of it is stored, and the refused form page. A refusal
// names the field in words the page shows above the form; the page comes back with the values
// sent, so nothing typed is lost, with or without script.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/http/request.h"

namespace api {

// Text columns hold this many characters.
inline constexpr std::size_t kTextColumnChars = 255;

// The name trimmed of blanks at both ends, in place; a refusal when nothing is left or it does
// not fit its column ("The name must not be blank.").
std::optional<std::string> checkName(std::string_view field, std::string& value);

// A refusal when hours are negative ("The weekly hours must not be negative.").
std::optional<std::string> checkHours(std::string_view field, std::int64_t hours);

// The first refusal of several checks.
inline std::optional<std::string> firstProblem(std::optional<std::string> a,
                                               std::optional<std::string> b = std::nullopt) {
  return a ? a : b;
}

// Whether the form says "add anyway" to the question about a record of the same name.
bool duplicateConfirmed(const lib::http::Request& r);

// Status of a refused form page.
inline constexpr int kRefused = 422;

}  // namespace api
