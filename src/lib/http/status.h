#pragma once
#include <string_view>

namespace lib::http {

// The reason phrase of a status code ("See Other"), or empty for an unknown code.
std::string_view StatusText(int status);

}  // namespace lib::http
