/*
 * Compares digests, MACs and Base64 with fixed expected results, then checks what has no fixed
 * answer, random bytes and large inputs, by size, difference and round trip. Digests come back as
 * raw bytes, so they pass through Hex before the comparison, and a fault in Hex would fail every
 * digest test at once.
 */
#include "lib/crypto/crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace lib::crypto {
namespace {

TEST(Sha1, KnownAnswers) {
  struct Case {
    std::string input, digest;
  };
  // The 56-byte text leaves no room for SHA-1's 9 bytes of minimum padding in a 64-byte block, so
  // it spills into a second one. The cases share the thread's digest context, so they also show
  // that nothing carries over between calls.
  const Case cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(Sha1(c.input)), c.digest) << c.input.substr(0, 20);
}

TEST(Sha256, KnownAnswers) {
  EXPECT_EQ(Hex(Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Hex(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(HmacSha256, KnownAnswers) {
  struct Case {
    std::string key, data, mac;
  };
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      // A key longer than the block is hashed first.
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(HmacSha256(c.key, c.data)), c.mac) << c.data;
}

TEST(Base64, EncodesAndDecodesKnownAnswers) {
  struct Case {
    std::string bytes, standard, url, url_unpadded;
  };
  // The bytes fb ff split into the 6-bit values 62, 63 and 60, which reach both characters that
  // differ between the alphabets. The case with zero bytes needs an explicit length, or the string
  // would end at the first zero.
  const Case cases[] = {
      {"", "", "", ""},
      {"f", "Zg==", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v", "Zm9v"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xfb\xff", "+/8=", "-_8=", "-_8"},
      {std::string("\0\xff\0", 3), "AP8A", "AP8A", "AP8A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.standard);
    EXPECT_EQ(Base64UrlEncode(c.bytes), c.url);
    EXPECT_EQ(Base64UrlEncode(c.bytes, Padding::kWithout), c.url_unpadded);
    EXPECT_EQ(Base64Decode(c.standard), c.bytes) << c.standard;
    EXPECT_EQ(Base64UrlDecode(c.url), c.bytes) << c.url;
    EXPECT_EQ(Base64UrlDecode(c.url_unpadded, Padding::kWithout), c.bytes) << c.url_unpadded;
  }
}

TEST(Base64, RoundTripsLargeInputAcrossSlices) {
  // 7 MiB + 1 bytes encode in three slices (3 MiB, 3 MiB, the rest) and decode in three as well.
  // The length leaves remainder 2 when divided by 3, so the text also ends in one "=".
  std::string bytes = RandomBytes((std::size_t{7} << 20) + 1);
  EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes);
  EXPECT_EQ(Base64UrlDecode(Base64UrlEncode(bytes, Padding::kWithout), Padding::kWithout), bytes);
}

TEST(Base64, RefusesAnythingButTheCanonicalForm) {
  // "Zh==" decodes to "f" but has a non-zero unused bit; encoding "f" again gives "Zg==", and that
  // difference is what refuses it.
  const char* standard[] = {
      "Zg=",  "Zg",         "Z===",         "Zh==",     " Zg==", "Zg==\n", "Zg=a",
      "=Zg=", "Zm9v\nYmFy", "Zm9vYmFy====", "Zm9v====", "-_8=",  "Zm8*",   "Zm8\x80"};
  for (const char* text : standard) EXPECT_EQ(Base64Decode(text), std::nullopt) << text;

  const char* url[] = {"+/8=", "-_8", "Zh==", "Zg=", "Zm9v\r\n"};
  for (const char* text : url) EXPECT_EQ(Base64UrlDecode(text), std::nullopt) << text;

  // "Z" and "Zm9vY" leave one character over after groups of four, too few bits for a byte.
  const char* unpadded[] = {"Zg==", "Zm8=", "Z", "Zh", "Zm9vY", "+/8"};
  for (const char* text : unpadded) {
    EXPECT_EQ(Base64UrlDecode(text, Padding::kWithout), std::nullopt) << text;
  }
}

TEST(ConstantTimeEqual, ComparesWholeTexts) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  // The pair differing only after a zero byte would pass as equal if the comparison stopped there
  // as C strings do.
  const Case cases[] = {
      {"", "", true},
      {"secret", "secret", true},
      {std::string("a\0b", 3), std::string("a\0b", 3), true},
      {std::string("a\0b", 3), std::string("a\0c", 3), false},
      {"secret", "secreT", false},
      {"secret", "Secret", false},
      {"secret", "secret!", false},
      {"secret", "", false},
      {"", "x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConstantTimeEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(ConstantTimeEqual(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

TEST(RandomBytes, GivesTheCountAskedForAndFreshBytes) {
  EXPECT_EQ(RandomBytes(0), "");
  std::string first = RandomBytes(32), second = RandomBytes(32);
  EXPECT_EQ(first.size(), 32u);
  // Two honest 32-byte draws collide with probability 2^-256, so this does not fail by chance.
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace lib::crypto
