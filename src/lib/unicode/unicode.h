#pragma once
// Unicode for the rest of the code: reading and writing UTF-8 one character at a time, and the
// character properties it needs (printable, simple lower case, simple case folding), from tables
// that gen_tables.py generates from the Unicode Character Database.
//
// UTF-8 here is the strict form: a character is a scalar value (no surrogates, nothing above
// U+10FFFF) in its shortest encoding. A byte that does not start such a sequence counts as one
// invalid character, so a reader that skips it moves on by one byte and never loses a good
// character that follows.
#include <cstddef>
#include <string>
#include <string_view>

namespace lib::unicode {

inline constexpr char32_t kReplacement = 0xFFFD;
// What Decode reports for a byte that starts no well-formed sequence; no scalar value has it.
inline constexpr char32_t kInvalid = 0xFFFFFFFF;

struct Decoded {
  char32_t character;  // kInvalid when the bytes are not UTF-8
  std::size_t length;  // bytes taken: 1 to 4, and 1 for an invalid byte

  constexpr bool Valid() const { return character != kInvalid; }
};

// The character at the front of `text`, which must not be empty.
constexpr Decoded Decode(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  constexpr Decoded invalid{kInvalid, 1};
  // The lead byte fixes the length and, through the range its second byte may take, rules out
  // overlong forms, surrogates and values above U+10FFFF.
  std::size_t length;
  char32_t c;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return invalid;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return invalid;
  c = (c << 6) | (byte(1) & 0x3F);
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return invalid;
    c = (c << 6) | (byte(i) & 0x3F);
  }
  return {c, length};
}

// Appends the UTF-8 form of `c`; a surrogate or a value above U+10FFFF is written as U+FFFD.
inline void Append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return;
  }
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x800) {
    const char bytes[] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 2);
  } else if (c < 0x10000) {
    const char bytes[] = {static_cast<char>(0xE0 | (c >> 12)),
                          static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 3);
  } else {
    const char bytes[] = {
        static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
        static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 4);
  }
}

// ASCII case only, for protocol words that ignore it (schemes, tag and attribute names, media
// types, column names): A to Z become a to z, every other byte stays.
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline std::string AsciiLowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

namespace detail {
bool IsPrintableBeyondAscii(char32_t c);
}  // namespace detail

// Letters, marks, numbers, punctuation, symbols and the ASCII space. ASCII, most of what the
// request log sees, is answered without the table.
inline bool IsPrintable(char32_t c) {
  return c < 0x80 ? c >= 0x20 && c < 0x7F : detail::IsPrintableBeyondAscii(c);
}

// The simple lower-case mapping: one character for one, without context ("İ" gives "i", "ẞ"
// gives "ß"); a character without one maps to itself.
char32_t SimpleLower(char32_t c);

// The simple case folding (itself when it has none): "K", "k" and the Kelvin sign all fold to
// "k", "S" and the long s to "s".
char32_t SimpleFold(char32_t c);

// The text with every character mapped by SimpleLower; a byte that does not start a well-formed
// sequence becomes U+FFFD.
std::string LowerCase(std::string_view text);

}  // namespace lib::unicode
