#pragma once
// The simple Unicode lower-case mapping of one character (one character to one character, no
// context), from a table generated from the Unicode Character Database.
namespace orm {

char32_t SimpleLower(char32_t c);

}  // namespace orm
