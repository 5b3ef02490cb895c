/*
 * Checks the UTF-8 reader and writer, the character properties and the lower-casing of whole
 * strings, mostly at the edges of their ranges. Decode is tested on literal bytes first, and the
 * Append test then uses it to read back what was written, so a fault in Decode can show up in
 * both. The last test joins decoding, mapping and writing in LowerCase.
 */
#include "lib/unicode/unicode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace lib::unicode {
namespace {

// Since C++20 a char32_t can't be streamed to a narrow stream; as an integer it prints as a
// number, in hex after std::hex.
std::uint32_t U(char32_t c) {
  return static_cast<std::uint32_t>(c);
}

TEST(Decode, TakesOneWellFormedCharacterOrOneByte) {
  // The well-formed rows hold the first and last code point of each encoded length and both
  // neighbours of the surrogate gap. Malformed rows expect length 1 however many bytes follow.
  struct {
    // The NUL row states its length because a view made from a bare literal stops at the first
    // NUL. It would be empty, which Decode does not accept.
    std::string_view text;
    char32_t character;
    std::size_t length;
  } cases[] = {
      {std::string_view("\0", 1), 0, 1},
      {"\x7f", 0x7F, 1},
      {"\xc2\x80", 0x80, 2},
      {"\xdf\xbf", 0x7FF, 2},
      {"\xe0\xa0\x80", 0x800, 3},
      {"\xed\x9f\xbf", 0xD7FF, 3},
      {"\xee\x80\x80", 0xE000, 3},
      {"\xef\xbf\xbf", 0xFFFF, 3},
      {"\xf0\x90\x80\x80", 0x10000, 4},
      {"\xf4\x8f\xbf\xbfz", 0x10FFFF, 4},
      {"\xe2\x82\xac\xe2\x82\xac", 0x20AC, 3},  // only the first character
      {"\x80", kInvalid, 1},                    // a continuation byte on its own
      {"\xc0\xaf", kInvalid, 1},                // overlong "/"
      {"\xc1\xbf", kInvalid, 1},
      {"\xe0\x9f\xbf", kInvalid, 1},      // overlong, three bytes
      {"\xf0\x8f\xbf\xbf", kInvalid, 1},  // overlong, four bytes
      {"\xed\xa0\x80", kInvalid, 1},      // surrogate
      {"\xed\xbf\xbf", kInvalid, 1},
      {"\xf4\x90\x80\x80", kInvalid, 1},  // above U+10FFFF
      {"\xf5\x80\x80\x80", kInvalid, 1},
      {"\xff", kInvalid, 1},
      {"\xe2\x82", kInvalid, 1},  // cut short by the end of the text
      {"\xf0\x9f\x98", kInvalid, 1},
      {"\xe2(\xa1", kInvalid, 1},      // bad second byte
      {"\xe2\x82(", kInvalid, 1},      // bad third byte
      {"\xf0\x9f\x98(", kInvalid, 1},  // bad fourth byte
  };
  for (const auto& c : cases) {
    const Decoded d = Decode(c.text);
    EXPECT_EQ(U(d.character), U(c.character)) << testing::PrintToString(std::string(c.text));
    EXPECT_EQ(d.length, c.length) << testing::PrintToString(std::string(c.text));
    EXPECT_EQ(d.Valid(), c.character != kInvalid);
  }
}

TEST(Append, EveryScalarValueDecodesBackAndOthersBecomeTheReplacement) {
  std::string out;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Append replaces surrogates, so they would not read back as themselves; they are checked
    // below.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    out.clear();
    Append(out, c);
    const Decoded d = Decode(out);
    // ASSERT stops at the first mismatch; EXPECT could report over a million.
    ASSERT_EQ(U(d.character), U(c));
    ASSERT_EQ(d.length, out.size()) << std::hex << U(c);
    // Requires the shortest form: U+07FF takes two bytes, U+0800 three.
    ASSERT_EQ(out.size(), c < 0x80 ? 1u : c < 0x800 ? 2u : c < 0x10000 ? 3u : 4u);
  }
  // Both ends of the surrogate range, the first value past the last code point, and the marker
  // Decode returns for bad bytes.
  for (char32_t c : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, kInvalid}) {
    out.clear();
    Append(out, c);
    EXPECT_EQ(out, "\xef\xbf\xbd") << std::hex << U(c);
  }
}

TEST(IsPrintable, FollowsTheGeneralCategory) {
  // Neighbours can differ: U+00A0 is a space other than the ASCII one and not printable, while
  // U+00A1 beside it is punctuation.
  struct {
    char32_t c;
    bool printable;
  } cases[] = {
      {U' ', true},    {U'~', true},     {0x1F, false},    {0x7F, false},    // ASCII
      {0x85, false},   {0xA0, false},    {0xA1, true},     {0xAD, false},    // controls, Zs, Cf
      {0x378, false},  {0x300, true},    {0x200B, false},  {0x2028, false},  // unassigned, Mn
      {0x4E00, true},  {0x9FFF, true},   {0xAC00, true},   {0xD7A3, true},   // ideograph ranges
      {0xD800, false}, {0xE000, false},  {0xFFFF, false},  {0x1F600, true},  // Cs, Co, Cn, So
      {0x20000, true}, {0xE0001, false}, {0xF0000, false}, {0x10FFFF, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPrintable(c.c), c.printable) << std::hex << U(c.c);
}

TEST(SimpleLowerAndFold, FollowTheirOwnTables) {
  // U+0100 and U+0101 together check the stride of a run: a small letter lying between two
  // capitals must stay as it is.
  struct {
    char32_t from, lower, fold;
  } cases[] = {
      {U'A', U'a', U'a'},          {U'z', U'z', U'z'},
      {U'0', U'0', U'0'},          {0xC0, 0xE0, 0xE0},
      {0xD7, 0xD7, 0xD7},                                     // × is no letter
      {0x100, 0x101, 0x101},       {0x101, 0x101, 0x101},     // alternating capital and small
      {0x212A, U'k', U'k'},        {0x1E9E, 0xDF, 0xDF},      // Kelvin, capital sharp s
      {0x17F, 0x17F, U's'},        {0xB5, 0xB5, 0x3BC},       // long s, micro: fold only
      {0x130, U'i', 0x130},        {0x131, 0x131, 0x131},     // Turkish i: lower only
      {0x3A3, 0x3C3, 0x3C3},       {0x3C2, 0x3C2, 0x3C3},     // sigmas
      {0x3F4, 0x3B8, 0x3B8},       {0x1C90, 0x10D0, 0x10D0},  // theta symbol, Mtavruli
      {0x13A0, 0xAB70, 0x13A0},    {0xAB70, 0xAB70, 0x13A0},  // Cherokee folds to capitals
      {0x1F88, 0x1F80, 0x1F80},    {0x10400, 0x10428, 0x10428},
      {0x1E921, 0x1E943, 0x1E943}, {0x10FFFF, 0x10FFFF, 0x10FFFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(U(SimpleLower(c.from)), U(c.lower)) << std::hex << U(c.from);
    EXPECT_EQ(U(SimpleFold(c.from)), U(c.fold)) << std::hex << U(c.from);
  }
}

TEST(LowerCase, MapsEveryCharacterAndReplacesEveryBadByte) {
  EXPECT_EQ(LowerCase(""), "");
  // The encoded length may change: U+0130 takes two bytes and its lower case i takes one.
  EXPECT_EQ(LowerCase("\u00C9LODIE \u0130\U00010400"), "\u00E9lodie i\U00010428");
  // The literal is split because a hex escape takes in every hex digit that follows, and B is one.
  // The two bytes of the cut-off sequence are replaced separately.
  EXPECT_EQ(LowerCase("A\xff"
                      "B\xe2\x82"),
            "a\uFFFDb\uFFFD\uFFFD");
  // The lead byte is rejected alone, then each continuation byte in turn, which makes three
  // replacements before the Z is read.
  EXPECT_EQ(LowerCase("\xed\xa0\x80Z"), "\uFFFD\uFFFD\uFFFDz");
}

}  // namespace
}  // namespace lib::unicode
