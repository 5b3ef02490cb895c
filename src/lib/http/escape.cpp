#include "lib/http/escape.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace lib::http {

namespace {

struct Range {
  char32_t lo, hi;
};

constexpr Range kPrintable[] = {
#include "lib/http/printable_table.inc"
};

constexpr char kHex[] = "0123456789abcdef";

void AppendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out.push_back(kHex[(value >> shift) & 0xf]);
}

// Decodes one UTF-8 sequence at the front of `s`; returns its length, or 0 when the bytes there
// are not a valid, shortest-form encoding of a scalar value.
std::size_t DecodeUtf8(std::string_view s, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t len;
  char32_t cp;
  if (b0 < 0x80) {
    out = b0;
    return 1;
  } else if (b0 >= 0xc2 && b0 <= 0xdf) {
    len = 2;
    cp = b0 & 0x1f;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    len = 3;
    cp = b0 & 0x0f;
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3f);
  }
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  out = cp;
  return len;
}

}  // namespace

bool IsPrintable(char32_t c) {
  auto it = std::upper_bound(std::begin(kPrintable), std::end(kPrintable), c,
                             [](char32_t v, const Range& r) { return v < r.lo; });
  return it != std::begin(kPrintable) && c <= std::prev(it)->hi;
}

std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t c;
    std::size_t len = DecodeUtf8(text, c);
    if (len == 0) {
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(text[0]), 2);
      text.remove_prefix(1);
      continue;
    }
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (IsPrintable(c)) {
      out.append(text.substr(0, len));
    } else if (c >= 7 && c <= 13) {
      out.push_back('\\');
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
    text.remove_prefix(len);
  }
  return out;
}

std::string Quote(std::string_view text) {
  return '"' + EscapeText(text) + '"';
}

}  // namespace lib::http
