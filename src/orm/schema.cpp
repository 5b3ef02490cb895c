/*
 * Turns a field name into its column name, lower-casing it and putting an underscore where a word
 * starts.
 */
#include "orm/internal/schema.h"

#include <cctype>

#include "lib/unicode/unicode.h"

namespace orm {

std::string ColumnName(std::string_view field) {
  std::string out;
  auto upper = [&](std::size_t i) {
    return i < field.size() && std::isupper(static_cast<unsigned char>(field[i]));
  };
  for (std::size_t i = 0; i < field.size(); ++i) {
    char c = field[i];
    // "HTMLTitle" breaks only before its second T, which a lower-case letter follows.
    if (upper(i) && i > 0 && (!upper(i - 1) || (i + 1 < field.size() && !upper(i + 1))) &&
        field[i - 1] != '_') {
      out.push_back('_');
    }
    out.push_back(lib::unicode::AsciiLower(c));
  }
  return out;
}

}  // namespace orm
