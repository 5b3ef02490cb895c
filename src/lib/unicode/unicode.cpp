#include "lib/unicode/unicode.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>

namespace lib::unicode {

namespace {

struct Range {
  char32_t first, last;
};

// Every stride-th code point from first to last maps to itself plus delta.
struct Run {
  char32_t first, last;
  std::int32_t delta, stride;
};

constexpr Range kPrintable[] = {
#include "lib/unicode/printable_table.inc"
};

constexpr Run kLower[] = {
#include "lib/unicode/lower_table.inc"
};

constexpr Run kFold[] = {
#include "lib/unicode/fold_table.inc"
};

// The last entry of a table sorted by `first` that starts at or before c, or nullptr.
template <class Entry>
const Entry* Covering(std::span<const Entry> table, char32_t c) {
  auto after = std::upper_bound(table.begin(), table.end(), c,
                                [](char32_t value, const Entry& e) { return value < e.first; });
  return after == table.begin() ? nullptr : &*std::prev(after);
}

char32_t Map(std::span<const Run> runs, char32_t c) {
  if (c < 0x80) return static_cast<unsigned char>(AsciiLower(static_cast<char>(c)));
  const Run* run = Covering(runs, c);
  if (run == nullptr || c > run->last || (c - run->first) % run->stride != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + run->delta);
}

}  // namespace

bool detail::IsPrintableBeyondAscii(char32_t c) {
  const Range* range = Covering(std::span<const Range>(kPrintable), c);
  return range != nullptr && c <= range->last;
}

char32_t SimpleLower(char32_t c) {
  return Map(kLower, c);
}

char32_t SimpleFold(char32_t c) {
  return Map(kFold, c);
}

std::string LowerCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    // Names are ASCII for the most part, and an ASCII byte is a whole character.
    if (static_cast<unsigned char>(text.front()) < 0x80) {
      out += AsciiLower(text.front());
      text.remove_prefix(1);
      continue;
    }
    const Decoded d = Decode(text);
    Append(out, d.Valid() ? SimpleLower(d.character) : kReplacement);
    text.remove_prefix(d.length);
  }
  return out;
}

}  // namespace lib::unicode
