#pragma once
// The lower case the model gives names (user names, the order of lists): the simple Unicode
// lower-case mapping of every character, a byte that is not UTF-8 becoming U+FFFD.
#include "lib/unicode/unicode.h"

namespace orm {

using lib::unicode::LowerCase;

}  // namespace orm
