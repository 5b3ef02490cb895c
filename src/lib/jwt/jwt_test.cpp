/*
 * Tests signing and verifying from both sides: tokens from Sign must verify, and tokens built by
 * hand or by libjwt must be refused for the exact reason expected. Forge signs whatever header and
 * claims it is given, so a test can reach the checks behind the signature. The clock is a fixed
 * kNow passed to Verify, which keeps the results independent of the day the tests run. Most tests
 * walk a table of cases and print the case when it fails.
 */
#include "lib/jwt/jwt.h"

#include <gtest/gtest.h>
#include <jwt.h>

#include <boost/json.hpp>

#include <cstdlib>
#include <stdexcept>

#include "lib/crypto/crypto.h"
#include "lib/error.h"

namespace lib::jwt {
namespace {

using namespace std::chrono_literals;
using crypto::Padding;

constexpr std::int64_t kNowSeconds = 1700000000;
// The same instant twice: a number for building claims, a time point for Verify.
const std::chrono::sys_seconds kNow{std::chrono::seconds{kNowSeconds}};
const std::string kKey = "signing key";

std::string Segment(std::string_view json) {
  return crypto::Base64UrlEncode(json, Padding::kWithout);
}

// A token put together by hand and signed with HMAC-SHA256, whatever its header says.
std::string Forge(std::string_view header, std::string_view claims, std::string_view key = kKey) {
  std::string signed_part = Segment(header) + "." + Segment(claims);
  return signed_part + "." +
         crypto::Base64UrlEncode(crypto::HmacSha256(key, signed_part), Padding::kWithout);
}

// For tests about the claims: header and signature are right, so only the claims can cause a
// refusal, unless another key is given.
std::string ForgeHs256(std::string_view claims, std::string_view key = kKey) {
  return Forge(R"({"alg":"HS256","typ":"JWT"})", claims, key);
}

// A token made by the JWT library itself with another algorithm, signed properly under our key.
std::string SignedByLibrary(jwt_alg_t alg, std::string_view claims) {
  jwt_t* token = nullptr;
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be used
  // in a function that returns a string.
  EXPECT_EQ(jwt_new(&token), 0);
  // The "none" algorithm takes no key; libjwt expects a null key of length 0 with it.
  if (alg == JWT_ALG_NONE) {
    EXPECT_EQ(jwt_set_alg(token, alg, nullptr, 0), 0);
  } else {
    EXPECT_EQ(jwt_set_alg(token, alg, reinterpret_cast<const unsigned char*>(kKey.data()),
                          static_cast<int>(kKey.size())),
              0);
  }
  EXPECT_EQ(jwt_add_grants_json(token, std::string(claims).c_str()), 0);
  char* text = jwt_encode_str(token);
  // A failed encoding gives an empty token, which Verify calls malformed. The algorithm test then
  // fails instead of passing unnoticed.
  std::string result = text ? text : "";
  std::free(text);
  jwt_free(token);
  return result;
}

boost::json::object LoginClaims() {
  // Expires 86400 seconds, one day, after kNow, so it is valid in tests that verify at kNow.
  return {{"admin", true}, {"exp", kNowSeconds + 86400}, {"name", "admin"}};
}

class Tokens : public testing::Test {
 protected:
  Hs256 tokens{kKey};
};

TEST_F(Tokens, VerifiesWhatItSigns) {
  // Besides ordinary claims: none at all, then non-ASCII text, quotes, a mixed array and a nested
  // object, which must come through both JSON libraries unchanged.
  const boost::json::object cases[] = {
      LoginClaims(),
      {},
      {{"name", "J\xc3\xa9r\xc3\xb4me \"quoted\""},
       {"roles", boost::json::array{"a", 1, 2.5, nullptr}},
       {"nested", boost::json::object{{"k", false}}}},
  };
  for (const boost::json::object& claims : cases) {
    std::string token = tokens.Sign(claims);
    Result<Token> verified = tokens.Verify(token, kNow);
    // The message is evaluated only when the assertion fails, so error() is not called on a token
    // that verified.
    ASSERT_TRUE(verified.has_value()) << token << ": " << Message(verified.error());
    // Boost.JSON compares objects without regard to member order, so libjwt may write the claims
    // in another order.
    EXPECT_EQ(verified.value().claims, claims);
    EXPECT_EQ(verified.value().header, (boost::json::object{{"alg", "HS256"}, {"typ", "JWT"}}));
  }
}

TEST_F(Tokens, SignsInTheCompactFormWithAnHmacSha256Signature) {
  std::string token = tokens.Sign(LoginClaims());
  std::size_t last_dot = token.rfind('.');
  ASSERT_NE(last_dot, std::string::npos);
  EXPECT_EQ(token.find('='), std::string::npos);
  // The signature is computed again here from everything before the last dot, so this test does
  // not depend on Verify.
  EXPECT_EQ(token.substr(last_dot + 1),
            crypto::Base64UrlEncode(crypto::HmacSha256(kKey, token.substr(0, last_dot)),
                                    Padding::kWithout));
  std::optional<std::string> claims = crypto::Base64UrlDecode(
      token.substr(token.find('.') + 1, last_dot - token.find('.') - 1), Padding::kWithout);
  ASSERT_TRUE(claims);
  // The middle segment must be plain JSON of the claims, readable without this class.
  EXPECT_EQ(boost::json::parse(*claims), LoginClaims());
}

TEST(TokensKnownAnswer, VerifiesTheJwsExampleToken) {
  // The HMAC example of RFC 7515 (appendix A.1), which expires at 1300819380.
  Hs256 tokens(*crypto::Base64UrlDecode(
      "AyM1SysPpbyDfgZld3umj1qzKObwVMkoqQ-EstJQLr_T-1qS0gZH75aKtMN3Yj0iPS4hcgUuTwjAzZr1Z9CAow",
      Padding::kWithout));
  const std::string token =
      "eyJ0eXAiOiJKV1QiLA0KICJhbGciOiJIUzI1NiJ9."
      "eyJpc3MiOiJqb2UiLA0KICJleHAiOjEzMDA4MTkzODAsDQogImh0dHA6Ly9leGFtcGxlLmNvbS9pc19yb290Ijp0cnVl"
      "fQ.dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
  const std::chrono::sys_seconds expiry{1300819380s};
  // The expiry second itself is still valid; one second later the same token is refused.
  Result<Token> verified = tokens.Verify(token, expiry);
  ASSERT_TRUE(verified.has_value()) << Message(verified.error());
  EXPECT_EQ(verified.value().claims.at("iss"), "joe");
  // An ASSERT, so that error() on the next line is reached only for a refused token.
  ASSERT_FALSE(tokens.Verify(token, expiry + 1s).has_value());
  EXPECT_EQ(tokens.Verify(token, expiry + 1s).error(), Failure::kExpired);
}

TEST_F(Tokens, HoldsTheTimeClaimsToNowInWholeSeconds) {
  struct Case {
    std::string claims;
    // Empty when the token must verify.
    std::optional<Failure> failure;
  };
  const std::string now = std::to_string(kNowSeconds);
  const std::string before = std::to_string(kNowSeconds - 1);
  const std::string after = std::to_string(kNowSeconds + 1);
  // Each limit is tried at kNow and one second to the side that fails. Fractions are cut:
  // 1699999999.9 counts as 1699999999 and has expired, while 1700000000.9 counts as kNow. Numbers
  // beyond 64 bits saturate, so 1e300 is a far future and -1e300 a far past. Strings, null,
  // booleans and arrays are malformed, and claims without times pass.
  const Case cases[] = {
      {R"({"exp":)" + now + "}", std::nullopt},
      {R"({"exp":)" + before + "}", Failure::kExpired},
      {R"({"exp":)" + now + ".9}", std::nullopt},
      {R"({"exp":)" + before + ".9}", Failure::kExpired},
      {R"({"exp":1.7e9})", std::nullopt},
      {R"({"exp":1.6e9})", Failure::kExpired},
      {R"({"exp":1e300})", std::nullopt},
      {R"({"exp":18446744073709551615})", std::nullopt},
      {R"({"exp":-1})", Failure::kExpired},
      {R"({"iat":)" + now + "}", std::nullopt},
      {R"({"iat":)" + after + "}", Failure::kIssuedInFuture},
      {R"({"nbf":)" + now + "}", std::nullopt},
      {R"({"nbf":)" + after + "}", Failure::kNotYetValid},
      {R"({"nbf":-1e300,"iat":0,"exp":)" + after + "}", std::nullopt},
      {R"({"exp":")" + after + R"("})", Failure::kMalformed},
      {R"({"exp":null})", Failure::kMalformed},
      {R"({"iat":true})", Failure::kMalformed},
      {R"({"nbf":[0]})", Failure::kMalformed},
      {R"({"admin":true,"name":"admin"})", std::nullopt},
  };
  for (const Case& c : cases) {
    Result<Token> verified = tokens.Verify(ForgeHs256(c.claims), kNow);
    if (!c.failure) {
      EXPECT_TRUE(verified.has_value()) << c.claims << ": " << Message(verified.error());
    } else {
      ASSERT_FALSE(verified.has_value()) << c.claims;
      EXPECT_EQ(verified.error(), *c.failure) << c.claims << ": " << Message(verified.error());
    }
  }
}

TEST_F(Tokens, RefusesEveryAlgorithmButHs256) {
  const std::string claims = R"({"admin":true,"name":"admin"})";
  // The algorithm is checked before the signature, so the libjwt tokens report kAlgorithm although
  // their signatures are not HS256 ones. The forged tokens have a correct HMAC-SHA256 signature,
  // so nothing but the header can refuse them. The name must match exactly: lower case, a trailing
  // space and an array holding the name all fail.
  const std::string cases[] = {
      SignedByLibrary(JWT_ALG_HS512, claims),
      SignedByLibrary(JWT_ALG_HS384, claims),
      SignedByLibrary(JWT_ALG_NONE, claims),
      // Headers that lie about a correct HS256 signature.
      Forge(R"({"alg":"HS512","typ":"JWT"})", claims),
      Forge(R"({"alg":"none","typ":"JWT"})", claims),
      Forge(R"({"alg":"RS256","typ":"JWT"})", claims),
      Forge(R"({"alg":"hs256"})", claims),
      Forge(R"({"alg":"HS256 "})", claims),
      Forge(R"({"alg":["HS256"]})", claims),
      Forge(R"({"typ":"JWT"})", claims),
      Forge(R"({})", claims),
  };
  for (const std::string& token : cases) {
    Result<Token> verified = tokens.Verify(token, kNow);
    ASSERT_FALSE(verified.has_value()) << token;
    EXPECT_EQ(verified.error(), Failure::kAlgorithm) << token;
  }
}

TEST_F(Tokens, RefusesCriticalHeaderMembers) {
  // The presence of "crit" is enough: the empty list is refused like the filled one, and so is a
  // list naming "exp", which is understood as a claim.
  for (std::string_view header :
       {R"({"alg":"HS256","crit":["exp"],"exp":1})", R"({"alg":"HS256","crit":[]})"}) {
    Result<Token> verified = tokens.Verify(Forge(std::string(header), "{}"), kNow);
    ASSERT_FALSE(verified.has_value()) << header;
    EXPECT_EQ(verified.error(), Failure::kCritical) << header;
  }
}

TEST_F(Tokens, RefusesBadSignaturesAndMalformedTokens) {
  const std::string good = tokens.Sign(LoginClaims());
  const std::string header = good.substr(0, good.find('.'));
  const std::string signed_part = good.substr(0, good.rfind('.'));
  const std::string signature = good.substr(good.rfind('.') + 1);
  std::string flipped = good;
  // The replacement always differs from the old character. A 32-byte signature takes 43
  // characters, or 258 bits, so the last one has two spare bits. Changing "A" to "B" touches only
  // those, and a lenient decoder would read the same bytes; comparing the encoded text still
  // refuses it.
  flipped.back() = flipped.back() == 'A' ? 'B' : 'A';

  struct Case {
    const char* what;
    std::string token;
    Failure failure;
  };
  // Rows with a wrong signature have a good header, so they get past the earlier checks. The rows
  // about claims are signed correctly, because a bad signature would be reported before the claims
  // are read. "only dots" has three segments, but its empty header is not JSON.
  const Case cases[] = {
      {"signed under another key", Hs256("other key").Sign(LoginClaims()), Failure::kSignature},
      {"claims replaced",
       header + "." + Segment(R"({"admin":true,"exp":9999999999,"name":"root"})") + "." + signature,
       Failure::kSignature},
      {"signature altered", flipped, Failure::kSignature},
      {"signature empty", signed_part + ".", Failure::kSignature},
      {"signature padded", good + "=", Failure::kSignature},
      {"signature of the claims only", signed_part + "." + Segment("x"), Failure::kSignature},
      {"empty", "", Failure::kMalformed},
      {"garbage", "this is not a token", Failure::kMalformed},
      {"one segment", header, Failure::kMalformed},
      {"two segments", signed_part, Failure::kMalformed},
      {"four segments", good + "." + signature, Failure::kMalformed},
      {"only dots", "..", Failure::kMalformed},
      {"header not Base64", "*" + good, Failure::kMalformed},
      {"header padded", Segment(R"({"alg":"HS256"})") + "=.e30.x", Failure::kMalformed},
      {"header not JSON", Forge(R"(alg=HS256)", "{}"), Failure::kMalformed},
      {"header not an object", Forge(R"(["HS256"])", "{}"), Failure::kMalformed},
      {"claims not JSON", ForgeHs256("admin"), Failure::kMalformed},
      {"claims not an object", ForgeHs256("[1]"), Failure::kMalformed},
      {"claims not UTF-8", ForgeHs256("{\"name\":\"\xff\"}"), Failure::kMalformed},
  };
  for (const Case& c : cases) {
    Result<Token> verified = tokens.Verify(c.token, kNow);
    // Labelled with the description because some tokens here are empty or hard to tell apart.
    ASSERT_FALSE(verified.has_value()) << c.what;
    EXPECT_EQ(verified.error(), c.failure) << c.what << ": " << Message(verified.error());
  }
}

// The constructor throws, so no Hs256 object with an empty key exists for Sign or Verify to use.
TEST(TokensKey, MustNotBeEmpty) {
  EXPECT_THROW(Hs256(""), std::invalid_argument);
}

TEST_F(Tokens, SigningFailsClearlyForClaimsItCannotCarry) {
  // Verify accepts this same "exp" as a far future time (see the time claims above); only signing
  // refuses it.
  EXPECT_THROW(tokens.Sign({{"exp", std::uint64_t(18446744073709551615u)}}), lib::Error);
}

}  // namespace
}  // namespace lib::jwt
