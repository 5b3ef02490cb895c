#include "lib/tmpl/internal/charref.h"

#include <algorithm>
#include <cstdint>

#include "lib/unicode/unicode.h"

namespace lib::tmpl::detail {

namespace {

struct NamedRef {
  std::string_view name;  // without '&'; with ';' unless it is a legacy form
  char32_t first;
  char32_t second;  // 0 when the reference stands for one character
};

constexpr NamedRef kNamed[] = {
#include "lib/tmpl/charref_table.inc"
};
constexpr std::size_t kLongestName = 32;

bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int DigitValue(char d, bool hex) {
  if (d >= '0' && d <= '9') return d - '0';
  if (hex && d >= 'a' && d <= 'f') return d - 'a' + 10;
  if (hex && d >= 'A' && d <= 'F') return d - 'A' + 10;
  return -1;
}

// What a numeric reference stands for once browsers have mended it.
char32_t MendCode(std::uint32_t code) {
  // 0x80-0x9F are read as Windows-1252, whose bytes the C1 controls usually were.
  static constexpr char16_t kC1[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return lib::unicode::kReplacement;
  if (code >= 0x80 && code <= 0x9F) return kC1[code - 0x80];
  return code;
}

// A numeric reference at s[i] == '&', s[i + 1] == '#': the bytes it takes, 0 when no digit
// follows (then it is text).
std::size_t Numeric(std::string_view s, std::size_t i, std::string& out) {
  std::size_t j = i + 2;
  bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
  if (hex) ++j;
  std::size_t digits = j;
  std::uint32_t code = 0;
  for (int v; j < s.size() && (v = DigitValue(s[j], hex)) >= 0; ++j)
    code =
        std::min<std::uint32_t>(code * (hex ? 16 : 10) + static_cast<std::uint32_t>(v), 0x110000);
  if (j == digits) return 0;
  if (j < s.size() && s[j] == ';') ++j;
  lib::unicode::Append(out, MendCode(code));
  return j - i;
}

const NamedRef* Find(std::string_view name) {
  const NamedRef* end = std::end(kNamed);
  const NamedRef* it =
      std::lower_bound(std::begin(kNamed), end, name,
                       [](const NamedRef& r, std::string_view n) { return r.name < n; });
  return it != end && it->name == name ? it : nullptr;
}

// A named reference at s[i] == '&': the bytes it takes, 0 when it is text.
std::size_t Named(std::string_view s, std::size_t i, std::string& out) {
  std::size_t run = 0;
  while (run < kLongestName && i + 1 + run < s.size() && IsAlnum(s[i + 1 + run])) ++run;
  if (run < kLongestName && i + 1 + run < s.size() && s[i + 1 + run] == ';') ++run;
  for (std::size_t n = run; n > 0; --n) {
    const NamedRef* ref = Find(s.substr(i + 1, n));
    if (!ref) continue;
    std::size_t after = i + 1 + n;
    if (ref->name.back() != ';' && after < s.size() && (s[after] == '=' || IsAlnum(s[after]))) {
      // In an attribute, "&copy=" and "&notit" were never references.
      out.append(s.substr(i, after - i));
      return after - i;
    }
    lib::unicode::Append(out, ref->first);
    if (ref->second) lib::unicode::Append(out, ref->second);
    return after - i;
  }
  return 0;
}

}  // namespace

std::string DecodeAttribute(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = 0;
    if (s[i] == '&')
      n = i + 1 < s.size() && s[i + 1] == '#' ? Numeric(s, i, out) : Named(s, i, out);
    if (n == 0) {
      out.push_back(s[i]);
      n = 1;
    }
    i += n;
  }
  return out;
}

}  // namespace lib::tmpl::detail
