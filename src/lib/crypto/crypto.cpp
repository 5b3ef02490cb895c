#include "lib/crypto/crypto.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "lib/error.h"

namespace lib::crypto {
namespace {

const unsigned char* Bytes(std::string_view s) {
  // OpenSSL wants a valid pointer even for zero bytes (an empty HMAC key, for one).
  static const unsigned char kNothing = 0;
  return s.empty() ? &kNothing : reinterpret_cast<const unsigned char*>(s.data());
}

unsigned char* Bytes(std::string& s) {
  return reinterpret_cast<unsigned char*>(s.data());
}

std::string OpenSslFailure(std::string_view what) {
  std::string message(what);
  if (unsigned long code = ERR_get_error(); code != 0) {
    char reason[256];
    ERR_error_string_n(code, reason, sizeof reason);
    message += ": ";
    message += reason;
  }
  ERR_clear_error();
  return message;
}

// EVP_EncodeBlock and EVP_DecodeBlock take int lengths; large inputs go through in slices that
// keep whole 3-byte (encode) or 4-character (decode) groups together.
constexpr std::size_t kEncodeSlice = std::size_t{3} << 20;
constexpr std::size_t kDecodeSlice = std::size_t{4} << 20;

std::string EncodeStandard(std::string_view bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  std::size_t written = 0;
  for (std::size_t at = 0; at < bytes.size(); at += kEncodeSlice) {
    std::string_view slice = bytes.substr(at, kEncodeSlice);
    written += EVP_EncodeBlock(Bytes(out) + written, Bytes(slice), static_cast<int>(slice.size()));
  }
  out.resize(written);
  return out;
}

// Decodes padded standard-alphabet text without judging its form; the callers check the form by
// encoding the result again, which rejects everything EVP_DecodeBlock would quietly tolerate
// (surrounding whitespace, misplaced "=", unused bits that are not zero).
std::optional<std::string> DecodeStandardLoose(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  std::size_t written = 0;
  for (std::size_t at = 0; at < text.size(); at += kDecodeSlice) {
    std::string_view slice = text.substr(at, kDecodeSlice);
    int n = EVP_DecodeBlock(Bytes(out) + written, Bytes(slice), static_cast<int>(slice.size()));
    if (n < 0) return std::nullopt;
    written += static_cast<std::size_t>(n);
  }
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
    ++padding;
  }
  if (written < padding) return std::nullopt;
  out.resize(written - padding);
  return out;
}

void ToUrlAlphabet(std::string& text) {
  std::replace(text.begin(), text.end(), '+', '-');
  std::replace(text.begin(), text.end(), '/', '_');
}

}  // namespace

std::string Sha1(std::string_view data) {
  // EVP_sha1() makes every digest look its implementation up again among the providers, under
  // a lock, and a fresh context is allocated and freed each time: the import hashes one
  // password per row, so the implementation is fetched once and each thread keeps a context.
  static EVP_MD* const method = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  thread_local std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                               EVP_MD_CTX_free);
  std::string digest(20, '\0');
  unsigned int length = 0;
  if (!method || !context || EVP_DigestInit_ex2(context.get(), method, nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), Bytes(data), data.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), Bytes(digest), &length) != 1 || length != digest.size()) {
    throw lib::Error(OpenSslFailure("SHA-1 failed"));
  }
  return digest;
}

std::string Sha256(std::string_view data) {
  std::string digest(32, '\0');
  unsigned int length = 0;
  if (EVP_Digest(Bytes(data), data.size(), Bytes(digest), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size())
    throw lib::Error(OpenSslFailure("SHA-256 failed"));
  return digest;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes.size());
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string HmacSha256(std::string_view key, std::string_view data) {
  if (key.size() > static_cast<std::size_t>(INT_MAX)) throw lib::Error("HMAC key too long");
  std::string mac(32, '\0');
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), Bytes(key), static_cast<int>(key.size()), Bytes(data), data.size(),
           Bytes(mac), &length) == nullptr ||
      length != mac.size()) {
    throw lib::Error(OpenSslFailure("HMAC-SHA256 failed"));
  }
  return mac;
}

std::string Base64Encode(std::string_view bytes) {
  return EncodeStandard(bytes);
}

std::optional<std::string> Base64Decode(std::string_view text) {
  std::optional<std::string> bytes = DecodeStandardLoose(text);
  if (!bytes || EncodeStandard(*bytes) != text) return std::nullopt;
  return bytes;
}

std::string Base64UrlEncode(std::string_view bytes, Padding padding) {
  std::string text = EncodeStandard(bytes);
  ToUrlAlphabet(text);
  if (padding == Padding::kWithout) {
    while (!text.empty() && text.back() == '=') text.pop_back();
  }
  return text;
}

std::optional<std::string> Base64UrlDecode(std::string_view text, Padding padding) {
  std::string standard(text);
  std::replace(standard.begin(), standard.end(), '-', '+');
  std::replace(standard.begin(), standard.end(), '_', '/');
  if (padding == Padding::kWithout) {
    if (standard.size() % 4 == 1) return std::nullopt;
    while (standard.size() % 4 != 0) standard.push_back('=');
  }
  std::optional<std::string> bytes = DecodeStandardLoose(standard);
  if (!bytes || Base64UrlEncode(*bytes, padding) != text) return std::nullopt;
  return bytes;
}

std::string RandomBytes(std::size_t count) {
  std::string out(count, '\0');
  for (std::size_t at = 0; at < count; at += INT_MAX) {
    int slice = static_cast<int>(std::min<std::size_t>(count - at, INT_MAX));
    if (RAND_bytes(Bytes(out) + at, slice) != 1) {
      throw lib::Error(OpenSslFailure("no random bytes available"));
    }
  }
  return out;
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    // Lengths are not secret, content is: still walk the bytes, so the time depends on the
    // length alone.
    CRYPTO_memcmp(Bytes(a), Bytes(a), a.size());
    return false;
  }
  return CRYPTO_memcmp(Bytes(a), Bytes(b), a.size()) == 0;
}

}  // namespace lib::crypto
