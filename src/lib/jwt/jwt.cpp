/*
 * Signs claims as HS256 tokens and checks such tokens against a key and a given time. Sign leaves
 * the token format to libjwt, while Verify takes the token apart itself: it splits the segments,
 * checks the header, compares the signature and only then decodes the claims and tests their
 * times. That order decides which Failure is reported when several things are wrong. Signing
 * problems are thrown; a refused token is returned as a Failure.
 */
#include "lib/jwt/jwt.h"

#include <jwt.h>

#include <boost/json.hpp>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

#include "lib/crypto/crypto.h"
#include "lib/error.h"

namespace lib::jwt {
namespace {

using crypto::Padding;

// Bad Base64Url, bad JSON and JSON that is not an object all give nullopt; Verify answers
// kMalformed for each. Passing an error code keeps the parser from throwing on bad syntax.
std::optional<boost::json::object> DecodeObject(std::string_view segment) {
  std::optional<std::string> text = crypto::Base64UrlDecode(segment, Padding::kWithout);
  if (!text) return std::nullopt;
  boost::system::error_code error;
  boost::json::value value = boost::json::parse(*text, error);
  if (error || !value.is_object()) return std::nullopt;
  return std::move(value.get_object());
}

// nullopt for a value that is not a number; out-of-range times saturate, which keeps their
// meaning (far past or far future).
std::optional<std::int64_t> WholeSeconds(const boost::json::value& value) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  if (value.is_int64()) return value.get_int64();
  if (value.is_uint64()) return value.get_uint64() > std::uint64_t(kMax) ? kMax : value.get_int64();
  if (!value.is_double() || !std::isfinite(value.get_double())) return std::nullopt;
  // Cuts towards zero: 1700000000.9 becomes 1700000000 and -0.5 becomes 0.
  double seconds = std::trunc(value.get_double());
  // The limit lies a little below 2^63 (about 9.223e18), so the cast further down stays in range.
  // Casting a double that does not fit is undefined behaviour.
  if (seconds >= 9.2e18) return kMax;
  if (seconds <= -9.2e18) return kMin;
  return static_cast<std::int64_t>(seconds);
}

struct JwtFree {
  void operator()(jwt_t* token) const { jwt_free(token); }
};
// The encoded text is a C allocation, so it goes back through free and not delete.
struct CharFree {
  void operator()(char* text) const { std::free(text); }
};

// `code` is an errno value, which strerror turns into words.
[[noreturn]] void SigningFailed(std::string_view step, int code) {
  throw lib::Error("token signing failed (" + std::string(step) + "): " + std::strerror(code));
}

}  // namespace

std::string_view Message(Failure failure) {
  switch (failure) {
    case Failure::kMalformed:
      return "token is malformed";
    case Failure::kAlgorithm:
      return "token algorithm is not HS256";
    case Failure::kCritical:
      return "token header has critical members";
    case Failure::kSignature:
      return "token signature is invalid";
    case Failure::kExpired:
      return "token is expired";
    case Failure::kNotYetValid:
      return "token is not valid yet";
    case Failure::kIssuedInFuture:
      return "token is issued in the future";
  }
  // Reached only by a value outside the enumerators. With no default case, compilers can warn when
  // a new Failure has no message.
  return "token is invalid";
}

Hs256::Hs256(std::string key) : key_(std::move(key)) {
  if (key_.empty()) throw std::invalid_argument("the token signing key is empty");
  // libjwt takes the key length as an int, so a longer key would not survive the cast in Sign.
  if (key_.size() > static_cast<std::size_t>(INT_MAX)) {
    throw std::invalid_argument("the token signing key is too long");
  }
}

std::string Hs256::Sign(const boost::json::object& claims) const {
  jwt_t* raw = nullptr;
  if (int code = jwt_new(&raw); code != 0) SigningFailed("new", code);
  // Ownership is taken at once, so the token is freed when a later step throws.
  std::unique_ptr<jwt_t, JwtFree> token(raw);
  if (int code = jwt_set_alg(token.get(), JWT_ALG_HS256,
                             reinterpret_cast<const unsigned char*>(key_.data()),
                             static_cast<int>(key_.size()));
      code != 0) {
    SigningFailed("key", code);
  }
  if (int code = jwt_add_grants_json(token.get(), boost::json::serialize(claims).c_str());
      code != 0) {
    SigningFailed("claims", code);
  }
  // libjwt reports an encoding failure only by a null pointer. Clearing errno keeps an older error
  // out of the message, and EINVAL stands in when none was set.
  errno = 0;
  std::unique_ptr<char, CharFree> text(jwt_encode_str(token.get()));
  if (!text) SigningFailed("encode", errno != 0 ? errno : EINVAL);
  // The result is copied into a std::string before the buffer is freed.
  return text.get();
}

Result<Token> Hs256::Verify(std::string_view token, std::chrono::sys_seconds now) const {
  // Exactly two dots are required. In "a.b.c" they are at 1 and 3, so the signed part is "a.b" and
  // the signature "c".
  std::size_t first = token.find('.');
  if (first == std::string_view::npos) return Failure::kMalformed;
  std::size_t second = token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return Failure::kMalformed;
  }
  // The signature covers the encoded text as received, so nothing is decoded and encoded again
  // before the comparison.
  std::string_view signed_part = token.substr(0, second);
  std::string_view signature = token.substr(second + 1);

  std::optional<boost::json::object> header = DecodeObject(token.substr(0, first));
  if (!header) return Failure::kMalformed;
  // The algorithm is ours to choose, not the token's: nothing but HS256 is even looked at.
  const boost::json::value* alg = header->if_contains("alg");
  if (alg == nullptr || !alg->is_string() || alg->get_string() != "HS256") {
    return Failure::kAlgorithm;
  }
  // "crit" names header members the token insists on being understood; we understand none.
  if (header->contains("crit")) return Failure::kCritical;
  // Comparing the encoded forms also refuses a signature written in a non-canonical encoding.
  std::string expected =
      crypto::Base64UrlEncode(crypto::HmacSha256(key_, signed_part), Padding::kWithout);
  // Claims are not decoded before this point: a token with a bad signature gets kSignature even
  // when its claims are not JSON.
  if (!crypto::ConstantTimeEqual(expected, signature)) return Failure::kSignature;

  std::optional<boost::json::object> claims =
      DecodeObject(token.substr(first + 1, second - first - 1));
  if (!claims) return Failure::kMalformed;

  const std::int64_t at = now.time_since_epoch().count();
  struct TimeClaim {
    std::string_view name;
    bool (*holds)(std::int64_t claim, std::int64_t now);
    Failure failure;
  };
  // Checked in this order, so a token that is both expired and not yet valid reports kExpired.
  // Equality passes in all three: a token whose "exp" is the current second still verifies.
  static constexpr TimeClaim kTimeClaims[] = {
      {"exp", [](std::int64_t exp, std::int64_t t) { return exp >= t; }, Failure::kExpired},
      {"iat", [](std::int64_t iat, std::int64_t t) { return iat <= t; }, Failure::kIssuedInFuture},
      {"nbf", [](std::int64_t nbf, std::int64_t t) { return nbf <= t; }, Failure::kNotYetValid},
  };
  for (const TimeClaim& time_claim : kTimeClaims) {
    const boost::json::value* value = claims->if_contains(time_claim.name);
    if (value == nullptr) continue;
    std::optional<std::int64_t> seconds = WholeSeconds(*value);
    // A claim that is present but not a number, null included, refuses the token instead of
    // counting as absent.
    if (!seconds) return Failure::kMalformed;
    if (!time_claim.holds(*seconds, at)) return time_claim.failure;
  }
  return Token{std::move(*header), std::move(*claims)};
}

}  // namespace lib::jwt
