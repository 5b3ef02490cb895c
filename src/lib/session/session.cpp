/*
 * Turns a map of values into a signed, dated cookie value and back. Writing goes from map to JSON
 * to Base64Url, signs that together with the cookie name and stamp, and encodes the joined text
 * once more. Reading undoes the steps in reverse, but checks the length first and the MAC before
 * it parses the stamp or the JSON. Both directions compute the MAC through one method, so they
 * agree on the signed text. The caller passes in the time.
 */
#include "lib/session/session.h"

#include <boost/json.hpp>

#include <charconv>
#include <cstdint>
#include <stdexcept>

#include "lib/crypto/crypto.h"
#include "lib/session/cookie.h"

namespace lib::session {
namespace {

using crypto::Base64UrlDecode;
using crypto::Base64UrlEncode;

std::string Serialise(const Values& values) {
  boost::json::object object;
  // The map iterates in key order and the JSON object keeps insertion order, so equal values give
  // the same text and, at the same stamp, the same cookie.
  for (const auto& [key, value] : values) object[key] = value;
  return boost::json::serialize(object);
}

std::optional<Values> Deserialise(std::string_view text) {
  // The values are byte strings; a token is plain ASCII, but nothing above this store promises
  // UTF-8, and what went in must come out.
  boost::json::parse_options options;
  options.allow_invalid_utf8 = true;
  boost::system::error_code error;
  boost::json::value parsed = boost::json::parse(text, error, {}, options);
  if (error || !parsed.is_object()) return std::nullopt;
  Values values;
  for (const auto& member : parsed.get_object()) {
    if (!member.value().is_string()) return std::nullopt;
    values.insert_or_assign(std::string(member.key()), std::string(member.value().get_string()));
  }
  return values;
}

std::optional<std::int64_t> ParseStamp(std::string_view text) {
  std::int64_t stamp = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), stamp);
  // from_chars stops quietly at the first character that is no digit, so the end is compared too:
  // "17e8" yields 17 with "e8" left over and is refused. A number beyond 64 bits sets the error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return stamp;
}

}  // namespace

std::string_view Message(Failure failure) {
  switch (failure) {
    case Failure::kTooLong:
      return "session cookie: the value is too long";
    case Failure::kMalformed:
      return "session cookie: the value is not valid";
    case Failure::kBadMac:
      return "session cookie: the value could not be verified";
    case Failure::kExpired:
      return "session cookie: the time stamp has expired";
  }
  return "session cookie: unknown failure";
}

Store::Store(std::string key) : key_(std::move(key)) {
  if (key_.empty()) throw std::invalid_argument("the session store key is empty");
}

std::string Store::Mac(std::string_view name, std::string_view stamp,
                       std::string_view values) const {
  std::string signed_text;
  // The 2 is for the two '|' separators.
  signed_text.reserve(name.size() + stamp.size() + values.size() + 2);
  signed_text.append(name).append("|").append(stamp).append("|").append(values);
  return crypto::HmacSha256(key_, signed_text);
}

Result<std::string> Store::Encode(std::string_view name, const Values& values,
                                  std::chrono::sys_seconds now) const {
  std::string stamp = std::to_string(now.time_since_epoch().count());
  std::string encoded = Base64UrlEncode(Serialise(values));
  std::string mac = Mac(name, stamp, encoded);
  std::string cookie = Base64UrlEncode(stamp + "|" + encoded + "|" + mac);
  // Measured after both encodings, each of which adds about a third: a lone "token" of 2259 plain
  // letters gives exactly 4096 characters and passes.
  if (cookie.size() > kMaxLength) return Failure::kTooLong;
  return cookie;
}

Result<Values> Store::Decode(std::string_view name, std::string_view cookie_value,
                             std::chrono::sys_seconds now) const {
  // Comes first, so that an oversized value costs no decoding or hashing.
  if (cookie_value.size() > kMaxLength) return Failure::kTooLong;
  std::optional<std::string> text = Base64UrlDecode(cookie_value);
  if (!text) return Failure::kMalformed;

  // The MAC is raw bytes and may hold "|" itself: it is everything after the second one.
  std::string_view rest = *text;
  std::size_t first = rest.find('|');
  if (first == std::string_view::npos) return Failure::kMalformed;
  std::size_t second = rest.find('|', first + 1);
  if (second == std::string_view::npos) return Failure::kMalformed;
  std::string_view stamp_text = rest.substr(0, first);
  // For "1700000000|e30=|..." the bars are at 10 and 15, and 15 - 10 - 1 takes the four characters
  // between them.
  std::string_view encoded = rest.substr(first + 1, second - first - 1);
  std::string_view mac = rest.substr(second + 1);

  // Nothing else of the value is looked at before it is known to be ours.
  if (!crypto::ConstantTimeEqual(Mac(name, stamp_text, encoded), mac)) return Failure::kBadMac;

  std::optional<std::int64_t> stamp = ParseStamp(stamp_text);
  if (!stamp) return Failure::kMalformed;
  // A stamp exactly kMaxAge old still passes: at 1700000000 the oldest accepted one is 1697408000.
  if (*stamp < (now - kMaxAge).time_since_epoch().count()) return Failure::kExpired;

  std::optional<std::string> json = Base64UrlDecode(encoded);
  if (!json) return Failure::kMalformed;
  std::optional<Values> values = Deserialise(*json);
  if (!values) return Failure::kMalformed;
  return std::move(*values);
}

Result<Values> Store::Read(std::string_view cookie_header, std::string_view name,
                           std::chrono::sys_seconds now) const {
  std::optional<std::string_view> value = FindCookie(cookie_header, name);
  // No cookie counts as success with an empty session, whereas a cookie that is present but
  // refused comes back as a Failure.
  if (!value) return Values{};
  return Decode(name, *value, now);
}

Result<std::string> Store::Save(std::string_view name, const Values& values,
                                std::chrono::sys_seconds now) const {
  Result<std::string> cookie = Encode(name, values, now);
  if (!cookie) return cookie;
  return SetCookieHeader(name, cookie.value(), now);
}

}  // namespace lib::session
