/*
 * Escapes text by taking one character at a time off the front of the view and appending it or its
 * escape, until the view is empty.
 */
#include "lib/http/escape.h"

#include <cstdint>

#include "lib/unicode/unicode.h"

namespace lib::http {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Highest digit first, padded with zeros: 0x85 in 4 digits gives 0085.
void AppendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out.push_back(kHex[(value >> shift) & 0xf]);
}

}  // namespace

std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const unicode::Decoded d = unicode::Decode(text);
    if (!d.Valid()) {
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(text[0]), 2);
      // Only one byte goes, so decoding resumes right behind it: "\xc3(" gives \xc3, then a plain
      // (.
      text.remove_prefix(1);
      continue;
    }
    const char32_t c = d.character;
    // Must precede the printable test, which would pass both bare.
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (unicode::IsPrintable(c)) {
      out.append(text.substr(0, d.length));
    } else if (c >= 7 && c <= 13) {
      out.push_back('\\');
      // Character 10 picks index 3, the n.
      out.push_back("abtnvfr"[c - 7]);
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      AppendHex(out, c, 2);
    } else if (c < 0x10000) {
      out += "\\u";
      AppendHex(out, c, 4);
    } else {
      out += "\\U";
      AppendHex(out, c, 8);
    }
    text.remove_prefix(d.length);
  }
  return out;
}

std::string Quote(std::string_view text) {
  return '"' + EscapeText(text) + '"';
}

}  // namespace lib::http
