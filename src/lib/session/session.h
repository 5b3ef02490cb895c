#pragma once
// The signed-cookie session store. The whole session lives in the browser's cookie; the server
// only authenticates it (HMAC-SHA256 under the store's key) and dates it. The values are readable
// by the client, never trusted unless the MAC verifies.
//
// Cookie value = Base64Url("<stamp>|<values>|<mac>"), where <stamp> is the saving time in decimal
// seconds since the epoch, <values> is Base64Url of the values as a compact JSON object of texts
// ({"token":"..."}), and <mac> is the 32 raw bytes of HMAC-SHA256 over "<name>|<stamp>|<values>",
// so a value cannot be moved to a cookie of another name. Base64Url here is padded.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "lib/result.h"

namespace lib::session {

using Values = std::map<std::string, std::string, std::less<>>;

// Both the cookie's lifetime in the browser and the oldest time stamp a read accepts.
inline constexpr std::chrono::seconds kMaxAge{2592000};
// Longest cookie value written or read.
inline constexpr std::size_t kMaxLength = 4096;

enum class Failure {
  kTooLong,    // the cookie value exceeds kMaxLength
  kMalformed,  // not a cookie value of this store's form
  kBadMac,     // signed under another key or name, or altered
  kExpired,    // time stamp older than kMaxAge
};

// A short message naming the failure, fit for a plain-text reply.
std::string_view Message(Failure failure);

template <typename T>
using Result = lib::Result<T, Failure>;

// Holds its key and nothing else: after construction every member is const and safe from any
// number of threads at once. A refused cookie is a Failure in the Result, never an exception.
class Store {
 public:
  // Throws std::invalid_argument for an empty key: under it anyone could sign a session.
  explicit Store(std::string key);

  Result<std::string> Encode(std::string_view name, const Values& values,
                             std::chrono::sys_seconds now) const;
  Result<Values> Decode(std::string_view name, std::string_view cookie_value,
                        std::chrono::sys_seconds now) const;

  // The session named `name` from a request's Cookie header: empty values when the header holds
  // no cookie of that name, otherwise Decode of the first one.
  Result<Values> Read(std::string_view cookie_header, std::string_view name,
                      std::chrono::sys_seconds now) const;
  // The Set-Cookie header value that saves the session.
  Result<std::string> Save(std::string_view name, const Values& values,
                           std::chrono::sys_seconds now) const;

 private:
  std::string Mac(std::string_view name, std::string_view stamp, std::string_view values) const;

  std::string key_;
};

}  // namespace lib::session
