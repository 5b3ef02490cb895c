#pragma once
// Writing arbitrary bytes as one readable line: the request log and error messages that quote
// client input use it, so a request can never break a line or smuggle control characters.
#include <string>
#include <string_view>

namespace lib::http {

// A double quote and a backslash get a backslash in front; \a \b \t \n \v \f \r stand for the
// control characters 7 to 13; other control characters and bytes that are not valid UTF-8 become
// \xNN; other characters that are not printable become \uNNNN (\UNNNNNNNN above U+FFFF), in
// lowercase hex. Printable characters (lib::unicode::IsPrintable), non-ASCII ones included, stay
// as they are.
std::string EscapeText(std::string_view text);

// EscapeText in double quotes.
std::string Quote(std::string_view text);

}  // namespace lib::http
