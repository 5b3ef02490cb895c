/*
 * Runs the store with a fixed key, cookie name and clock, so that expected results are exact.
 * Cookies come from two sources: the store's own Encode, and a helper that assembles and signs
 * them by hand. Comparing the two pins the format, and the helper also puts contents that Encode
 * would not write behind a valid MAC, which is how the later parsing checks are reached.
 */
#include "lib/session/session.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "lib/crypto/crypto.h"

namespace lib::session {
namespace {

using namespace std::chrono_literals;
using crypto::Base64UrlDecode;
using crypto::Base64UrlEncode;

constexpr std::string_view kName = "login-session";
const std::chrono::sys_seconds kNow{1700000000s};

class SessionStore : public testing::Test {
 protected:
  // A cookie value put together by hand, signed under the store's key; the store must read
  // exactly this form.
  static std::string Forge(std::string_view stamp, std::string_view encoded,
                           std::string_view key = "session key") {
    // Spelled out here rather than taken from the store, so that a change to its field order or
    // separators shows as a mismatch.
    std::string signed_text =
        std::string(kName) + "|" + std::string(stamp) + "|" + std::string(encoded);
    return Base64UrlEncode(std::string(stamp) + "|" + std::string(encoded) + "|" +
                           crypto::HmacSha256(key, signed_text));
  }

  std::string Cookie(const Values& values, std::chrono::sys_seconds at = kNow) const {
    Result<std::string> cookie = store.Encode(kName, values, at);
    EXPECT_TRUE(cookie.has_value());
    // The failure is already recorded above; the empty text avoids the exception that value()
    // would throw.
    return cookie.has_value() ? cookie.value() : "";
  }

  // Must be the same key as Forge's default, or the forged cookies would all stop at the MAC.
  Store store{"session key"};
};

TEST_F(SessionStore, RoundTripsValues) {
  // Beyond plain texts these cover the empty map, JSON escapes, a NUL, a byte that is not UTF-8,
  // and a '|', which cannot be taken for a separator because the values are Base64Url by the time
  // they are joined.
  const Values cases[] = {
      {},
      {{"token", "eyJhbGciOiJIUzI1NiJ9.eyJhZG1pbiI6dHJ1ZX0.c2ln"}},
      {{"token", ""}},
      {{"a", "1"}, {"b", "two"}, {"token", "x"}},
      {{"token", "quote \" backslash \\ newline \n nul " + std::string(1, '\0') + " |"}},
      {{"token", "caf\xc3\xa9 and a stray byte \xff"}},
  };
  for (const Values& values : cases) {
    Result<Values> read = store.Decode(kName, Cookie(values), kNow);
    // The streamed message is evaluated only when the assertion fails; on success error() would
    // throw.
    ASSERT_TRUE(read.has_value()) << Message(read.error());
    EXPECT_EQ(read.value(), values);
  }
}

TEST_F(SessionStore, WritesStampValuesAndMacInTheAgreedForm) {
  std::string cookie = Cookie({{"token", "abc"}});
  std::string encoded = Base64UrlEncode(R"({"token":"abc"})");
  EXPECT_EQ(cookie, Forge("1700000000", encoded));
  // The value must fit a Cookie header unquoted: a ';' would end it early when FindCookie splits
  // the header.
  EXPECT_EQ(
      cookie.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_="),
      std::string::npos);
}

TEST_F(SessionStore, RefusesCookiesThatAreNotItsOwn) {
  const std::string good = Cookie({{"token", "abc"}});
  const std::string text = *Base64UrlDecode(good);
  // The inner find gives the first bar, so the outer one starts just past it. Here the stamp takes
  // 10 bytes and the encoded values 20, which puts the second bar at 31.
  const std::size_t second_bar = text.find('|', text.find('|') + 1);
  const std::string encoded = Base64UrlEncode(R"({"token":"abc"})");

  auto with_flipped_byte = [&](std::size_t at) {
    std::string changed = text;
    // Flipping the lowest bit turns the leading '1' of the stamp into '0'. The stamp 0700000000 is
    // still a number but far too old, so getting kBadMac and not kExpired shows that the MAC is
    // checked first.
    changed[at] ^= 1;
    return Base64UrlEncode(changed);
  };

  struct Case {
    const char* what;
    std::string cookie;
    std::string_view name;
    Failure failure;
  };
  // The expected failures also fix the order of the checks. Cases marked "signed" carry a valid
  // MAC, so their kMalformed comes from the parsing behind it. The 4097 characters of the last
  // case are no whole number of Base64 groups either, yet must report kTooLong. "unpadded" relies
  // on `good` having padding: its text is 10 + 1 + 20 + 1 + 32 = 64 bytes, not a multiple of 3.
  const Case cases[] = {
      {"values altered", with_flipped_byte(second_bar - 2), kName, Failure::kBadMac},
      {"values replaced",
       Base64UrlEncode("1700000000|" + Base64UrlEncode(R"({"token":"forged"})") +
                       text.substr(second_bar)),
       kName, Failure::kBadMac},
      {"stamp renewed", with_flipped_byte(0), kName, Failure::kBadMac},
      {"MAC altered", with_flipped_byte(text.size() - 1), kName, Failure::kBadMac},
      {"MAC cut short", Base64UrlEncode(text.substr(0, text.size() - 1)), kName, Failure::kBadMac},
      {"MAC missing", Base64UrlEncode(text.substr(0, second_bar + 1)), kName, Failure::kBadMac},
      {"signed under another key", Forge("1700000000", encoded, "other key"), kName,
       Failure::kBadMac},
      {"read under another name", good, "other-session", Failure::kBadMac},
      {"empty", "", kName, Failure::kMalformed},
      {"not Base64", "not a cookie!", kName, Failure::kMalformed},
      {"unpadded", good.substr(0, good.find('=')), kName, Failure::kMalformed},
      {"no separators", Base64UrlEncode("1700000000"), kName, Failure::kMalformed},
      {"one separator", Base64UrlEncode("1700000000|" + encoded), kName, Failure::kMalformed},
      {"signed, stamp not a number", Forge("17e8", encoded), kName, Failure::kMalformed},
      {"signed, empty stamp", Forge("", encoded), kName, Failure::kMalformed},
      {"signed, values not Base64", Forge("1700000000", "{\"token\":\"abc\"}"), kName,
       Failure::kMalformed},
      {"signed, values not JSON", Forge("1700000000", Base64UrlEncode("token=abc")), kName,
       Failure::kMalformed},
      {"signed, values not an object", Forge("1700000000", Base64UrlEncode(R"(["abc"])")), kName,
       Failure::kMalformed},
      {"signed, value not a text", Forge("1700000000", Base64UrlEncode(R"({"token":1})")), kName,
       Failure::kMalformed},
      {"too long", std::string(kMaxLength + 1, 'A'), kName, Failure::kTooLong},
  };
  for (const Case& c : cases) {
    Result<Values> read = store.Decode(c.name, c.cookie, kNow);
    // Has to stop the test here, since error() throws when there is a value.
    ASSERT_FALSE(read.has_value()) << c.what;
    EXPECT_EQ(read.error(), c.failure) << c.what << ": " << Message(read.error());
  }
}

TEST_F(SessionStore, AcceptsStampsUpToThirtyDaysOld) {
  const Values values{{"token", "abc"}};
  // The oldest stamp still accepted, then one from a minute ahead of the reader's clock, which is
  // accepted as well.
  EXPECT_TRUE(store.Decode(kName, Cookie(values, kNow - kMaxAge), kNow).has_value());
  EXPECT_TRUE(store.Decode(kName, Cookie(values, kNow + 60s), kNow).has_value());

  // One second older: 1697407999 is below the limit of 1697408000.
  Result<Values> too_old = store.Decode(kName, Cookie(values, kNow - kMaxAge - 1s), kNow);
  ASSERT_FALSE(too_old.has_value());
  EXPECT_EQ(too_old.error(), Failure::kExpired);
}

TEST_F(SessionStore, RefusesToWriteCookiesOverTheLengthLimit) {
  // The limit falls inside this range of token lengths: every cookie up to it is written and
  // read back, every longer one is refused.
  std::optional<std::size_t> first_refused;
  std::size_t longest_cookie = 0;
  // The JSON adds 12 bytes to the token. At length 2259 that makes 2271 bytes, 3028 encoded, 3072
  // with stamp, bars and MAC, and 4096 in the end. At 2260 the same steps give 4104, the first
  // refusal.
  for (std::size_t length = 2200; length < 2300; ++length) {
    Result<std::string> cookie = store.Encode(kName, {{"token", std::string(length, 'x')}}, kNow);
    if (cookie.has_value()) {
      // Lengths only grow, so a cookie written after a refusal would mean that the limit is not a
      // clean cut.
      EXPECT_FALSE(first_refused) << length << " written after " << *first_refused;
      EXPECT_LE(cookie.value().size(), kMaxLength);
      longest_cookie = cookie.value().size();
      EXPECT_TRUE(store.Decode(kName, cookie.value(), kNow).has_value());
    } else {
      EXPECT_EQ(cookie.error(), Failure::kTooLong);
      if (!first_refused) first_refused = length;
    }
  }
  ASSERT_TRUE(first_refused);
  // Together with the line above, this shows that the sweep met both outcomes and did cross the
  // limit.
  EXPECT_GT(*first_refused, 2200u);
  // One more group of encoded values lengthens the cookie by 4 or 8 characters, so the longest one
  // written must lie less than 8 below the limit.
  EXPECT_GT(longest_cookie, kMaxLength - 8);
}

TEST_F(SessionStore, ReadsTheNamedCookieOfTheHeader) {
  const Values values{{"token", "abc"}};
  struct Case {
    std::string header;
    bool ok;
    Values values;
  };
  // The first two headers lack the cookie and read as an empty session; the last two hold one that
  // is stale or unreadable, which must not pass for an empty session.
  const Case cases[] = {
      {"", true, {}},
      {"theme=dark", true, {}},
      {"theme=dark; login-session=" + Cookie(values) + "; lang=it", true, values},
      {"login-session=" + Cookie(values, kNow - kMaxAge - 1s), false, {}},
      {"login-session=garbage", false, {}},
  };
  for (const Case& c : cases) {
    Result<Values> read = store.Read(c.header, kName, kNow);
    ASSERT_EQ(read.has_value(), c.ok) << c.header;
    if (c.ok) {
      EXPECT_EQ(read.value(), c.values) << c.header;
    }
  }
}

TEST_F(SessionStore, SavesWithTheCookieAttributes) {
  Result<std::string> header = store.Save(kName, {{"token", ""}}, kNow);
  ASSERT_TRUE(header.has_value());
  // The clock stands at 14 November 2023, 22:13:20 GMT, and 30 days later is 14 December.
  EXPECT_EQ(header.value(), "login-session=" + Cookie({{"token", ""}}) +
                                "; Path=/; Expires=Thu, 14 Dec 2023 22:13:20 GMT; "
                                "Max-Age=2592000; HttpOnly; SameSite=Lax");

  // The token alone is as long as the limit before encoding lengthens it, so Save must hand on the
  // failure from Encode instead of building a header.
  Result<std::string> too_long = store.Save(kName, {{"token", std::string(4096, 'x')}}, kNow);
  ASSERT_FALSE(too_long.has_value());
  EXPECT_EQ(too_long.error(), Failure::kTooLong);
}

TEST(SessionStoreKey, MustNotBeEmpty) {
  // The constructor itself refuses, so no store with an empty key comes into being.
  EXPECT_THROW(Store(""), std::invalid_argument);
}

}  // namespace
}  // namespace lib::session
