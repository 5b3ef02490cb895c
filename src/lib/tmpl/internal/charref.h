#pragma once
// Character references read as a browser reads them in an attribute value.
#include <string>
#include <string_view>

namespace lib::tmpl::detail {

// The text of an attribute value as the browser's tokenizer hands it on: numeric references
// (with or without ';', out-of-range ones as U+FFFD, C1 controls as Windows-1252) and named ones
// from the whole table, the longest name matching. A named reference without ';' stays as
// written when '=' or a letter or digit follows it.
std::string DecodeAttribute(std::string_view s);

// Whether c, right after an unfinished reference ("&#3", "&quo", "&"), could continue it.
inline bool ContinuesReference(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' ||
         c == ';';
}

}  // namespace lib::tmpl::detail
