#pragma once
// The simple Unicode lower-case mapping of one character (one character to one character, no
// context), from a table generated from the Unicode Character Database.
#include <string>
#include <string_view>

namespace orm {

char32_t SimpleLower(char32_t c);

// The text with every character lower-cased by SimpleLower; a byte that does not start a
// well-formed UTF-8 sequence becomes U+FFFD.
std::string LowerCase(std::string_view text);

}  // namespace orm
