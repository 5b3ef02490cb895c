// Feeds the cookie decoder. The first byte picks how far the input gets: as a raw cookie value it
// rarely passes the MAC, so two modes sign it first to reach the parsing behind the MAC. Whatever
// decodes must encode again and decode to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/crypto/crypto.h"
#include "lib/session/cookie.h"
#include "lib/session/session.h"

namespace {

using namespace std::chrono_literals;
using lib::crypto::Base64UrlEncode;

constexpr std::string_view kKey = "fuzz key";
constexpr std::string_view kName = "login-session";
const std::chrono::sys_seconds kNow{1700000000s};

std::string Signed(std::string_view stamp, std::string_view encoded) {
  std::string signed_text =
      std::string(kName) + "|" + std::string(stamp) + "|" + std::string(encoded);
  return Base64UrlEncode(std::string(stamp) + "|" + std::string(encoded) + "|" +
                         lib::crypto::HmacSha256(kKey, signed_text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const lib::session::Store store{std::string(kKey)};
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string cookie;
  switch (data[0] % 4) {
    case 0:  // a raw cookie value
      cookie = input;
      break;
    case 1: {  // signed "<stamp>|<encoded values>"
      std::size_t bar = input.find('|');
      cookie = bar == std::string_view::npos ? Signed(input, "")
                                             : Signed(input.substr(0, bar), input.substr(bar + 1));
      break;
    }
    case 2:  // signed, with the input as the serialised values
      cookie = Signed("1700000000", Base64UrlEncode(input));
      break;
    case 3:  // a whole Cookie header
      (void)store.Read(input, kName, kNow);
      return 0;
  }

  lib::session::Result<lib::session::Values> values = store.Decode(kName, cookie, kNow);
  if (!values) return 0;
  lib::session::Result<std::string> again = store.Encode(kName, values.value(), kNow);
  if (!again) return 0;  // the values were fine; their new stamp may make the cookie longer
  lib::session::Result<lib::session::Values> reread = store.Decode(kName, again.value(), kNow);
  if (!reread || reread.value() != values.value()) std::abort();
  return 0;
}
