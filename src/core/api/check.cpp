/*
 * Checks form values, each check returning a message for the page or nothing when the value
 * passes. checkName also rewrites the value and does so before measuring it, so an overlong name
 * comes back trimmed.
 */
#include "core/api/check.h"

#include <string>

#include "core/api/language.h"

namespace api {
namespace {

constexpr std::string_view kBlanks = " \t\n\r\f\v";

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "è" is C3 A9, and only C3
// counts.
std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

std::optional<std::string> checkName(std::string_view field, std::string& value) {
  std::size_t first = value.find_first_not_of(kBlanks);
  // A blank value is refused before trimming and stays as sent.
  if (first == std::string::npos) return tr("The {1} must not be blank.", {field});
  value = value.substr(first, value.find_last_not_of(kBlanks) - first + 1);
  if (std::size_t n = characters(value); n > kTextColumnChars)
    return tr("The {1} is too long: {2} characters, at most {3}.",
              {field, language().Number(static_cast<std::int64_t>(n)),
               language().Number(static_cast<std::int64_t>(kTextColumnChars))});
  return std::nullopt;
}

std::optional<std::string> checkHours(std::string_view field, std::int64_t hours) {
  if (hours < 0) return tr("The {1} must not be negative.", {field});
  return std::nullopt;
}

bool duplicateConfirmed(const lib::http::Request& r) {
  return r.PostForm().Get("_duplicate") == "add";
}

}  // namespace api
