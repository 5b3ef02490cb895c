// Feeds the token verifier. The first byte picks the mode: a raw token (rarely past the
// signature), or header and claims texts that are signed properly first, so that the algorithm
// and time-claim checks behind the signature get exercised. A token that verifies must name HS256.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/crypto/crypto.h"
#include "lib/jwt/jwt.h"

namespace {

using namespace std::chrono_literals;
using lib::crypto::Padding;

constexpr std::string_view kKey = "fuzz key";
const std::chrono::sys_seconds kNow{1700000000s};

std::string Segment(std::string_view text) {
  return lib::crypto::Base64UrlEncode(text, Padding::kWithout);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const lib::jwt::Hs256 tokens{std::string(kKey)};
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string token;
  if (data[0] % 2 == 0) {
    token = input;
  } else {
    // "<header JSON>\n<claims JSON>"
    std::size_t split = input.find('\n');
    std::string_view header = input.substr(0, split);
    std::string_view claims = split == std::string_view::npos ? "" : input.substr(split + 1);
    std::string signed_part = Segment(header) + "." + Segment(claims);
    token = signed_part + "." + Segment(lib::crypto::HmacSha256(kKey, signed_part));
  }

  lib::jwt::Result<lib::jwt::Token> verified = tokens.Verify(token, kNow);
  if (!verified) return 0;
  const auto* alg = verified.value().header.if_contains("alg");
  if (alg == nullptr || !alg->is_string() || alg->get_string() != "HS256") std::abort();
  return 0;
}
