#pragma once
// HS256 JSON Web Tokens in compact form: three unpadded Base64Url segments (header, claims,
// signature) joined by ".", the signature being HMAC-SHA256 over the first two joined by ".".
//
// Verification trusts nothing the token says about itself: the header must name "HS256" and no
// other algorithm, whatever the token asks for ("none", "HS512", "RS256", ...).
#include <boost/json/object.hpp>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "lib/result.h"

namespace lib::jwt {

enum class Failure {
  kMalformed,       // not three segments of Base64Url JSON objects, or a time claim not a number
  kAlgorithm,       // the header's "alg" is not "HS256"
  kCritical,        // the header has "crit": extensions that must be understood, and none are
  kSignature,       // signed under another key, or altered
  kExpired,         // "exp" earlier than now
  kNotYetValid,     // "nbf" later than now
  kIssuedInFuture,  // "iat" later than now
};

std::string_view Message(Failure failure);

struct Token {
  boost::json::object header;
  boost::json::object claims;
};

template <typename T>
using Result = lib::Result<T, Failure>;

// Holds its key and nothing else: Sign and Verify are const and safe from any number of threads
// at once. A refused token is a Failure in the Result, never an exception.
class Hs256 {
 public:
  // Throws std::invalid_argument for an empty key: under it anyone could sign a token.
  explicit Hs256(std::string key);

  // The compact token for the header {"alg":"HS256","typ":"JWT"} and these claims. Throws
  // lib::Error when the claims cannot be signed (a number beyond the signed 64-bit range).
  std::string Sign(const boost::json::object& claims) const;

  // Checks, each only when present, "exp" >= now, "iat" <= now and "nbf" <= now, in whole
  // seconds since the epoch (a fractional time is cut to its whole seconds).
  Result<Token> Verify(std::string_view token, std::chrono::sys_seconds now) const;

 private:
  std::string key_;
};

}  // namespace lib::jwt
