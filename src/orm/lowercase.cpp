/*
 * Lower-cases UTF-8 text one character at a time: each is decoded from the front of the view,
 * mapped through a table of runs and encoded onto the result. Malformed bytes are replaced during
 * decoding, so the mapping and the encoder get only whole characters. The mapping is a binary
 * search, so the included runs must be sorted by their first character and must not overlap.
 */
#include "orm/lowercase.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

namespace orm {
namespace {

// Every stride-th character from first to last maps to itself plus delta.
struct Run {
  char32_t first;
  char32_t last;
  std::uint8_t stride;
  std::int32_t delta;
};

constexpr Run kRuns[] = {
#include "orm/lowercase_table.inc"
};

constexpr char32_t kReplacement = 0xFFFD;

// One character from the front of `text` (advancing past it); a byte that does not start a
// well-formed sequence counts as one character U+FFFD.
char32_t NextCharacter(std::string_view& text) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  // Bytes 80 to BF only continue a sequence, C0 and C1 could only start overlong forms, and F5
  // upwards would pass U+10FFFF; all of these get length 0.
  std::size_t length = lead < 0x80                    ? 1
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 1) {
    text.remove_prefix(1);
    return lead;
  }
  char32_t c = 0;
  // The size is checked before any continuation byte is read, so a sequence cut off at the end of
  // the text is never read past.
  bool ok = length != 0 && text.size() >= length;
  if (ok) {
    // The mask keeps the payload bits of the lead byte. For E2 82 AC the length is 3 and the mask
    // 0x0F, so c goes 0x2, 0x82, 0x20AC.
    c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length && ok; ++i) {
      ok = (byte(i) & 0xC0) == 0x80;
      c = (c << 6) | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && c >= kMin[length] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
  }
  if (!ok) {
    // Only the lead byte is dropped, so whatever follows is decoded afresh: E2 41 gives U+FFFD and
    // then 'A'.
    text.remove_prefix(1);
    return kReplacement;
  }
  text.remove_prefix(length);
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

char32_t SimpleLower(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  // This finds the first run that starts after c, so the run before it is the only one that can
  // hold c.
  auto after = std::upper_bound(std::begin(kRuns), std::end(kRuns), c,
                                [](char32_t value, const Run& run) { return value < run.first; });
  if (after == std::begin(kRuns)) return c;
  const Run& run = *std::prev(after);
  // With first 0x100 and stride 2, 0x102 is mapped while 0x101 lies between the steps and is
  // returned as it is.
  if (c > run.last || (c - run.first) % run.stride != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta);
}

std::string LowerCase(std::string_view text) {
  std::string out;
  // This is only a first guess: one malformed byte grows to the three bytes of U+FFFD, and the
  // string then reallocates.
  out.reserve(text.size());
  while (!text.empty()) AppendUtf8(out, SimpleLower(NextCharacter(text)));
  return out;
}

}  // namespace orm
