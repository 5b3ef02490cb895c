#pragma once
// Digests, MACs, Base64, random bytes and comparison, all done by OpenSSL. Byte strings travel
// as std::string / std::string_view holding raw bytes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lib::crypto {

// 20 raw bytes.
std::string Sha1(std::string_view data);

// 32 raw bytes.
std::string Sha256(std::string_view data);

// Lower-case hexadecimal, two digits a byte (how digests are written and compared as text).
std::string Hex(std::string_view bytes);

// 32 raw bytes. Any key length is accepted, the empty key included.
std::string HmacSha256(std::string_view key, std::string_view data);

enum class Padding { kWith, kWithout };

// RFC 4648 Base64, standard alphabet ("+", "/"), always padded.
std::string Base64Encode(std::string_view bytes);
// Strict: the padded canonical form only. Whitespace, a foreign character, a wrong length,
// misplaced padding or non-zero unused bits all give nullopt.
std::optional<std::string> Base64Decode(std::string_view text);

// RFC 4648 Base64 with the URL and file name safe alphabet ("-", "_").
std::string Base64UrlEncode(std::string_view bytes, Padding padding = Padding::kWith);
// Strict in the same way; with Padding::kWithout a "=" anywhere is a failure.
std::optional<std::string> Base64UrlDecode(std::string_view text, Padding padding = Padding::kWith);

// From OpenSSL's CSPRNG; throws lib::Error when it cannot deliver.
std::string RandomBytes(std::size_t count);

// Runs in time that depends on the lengths only, never on the content. Texts of different
// length are unequal.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace lib::crypto
