#pragma once
// The application log: standard error, one entry per call, each written in one write(2) and
// prefixed with the local date and time ("2006/01/02 15:04:05 ").
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace lib::log {

// The entry as written, prefix and line feed included (a line feed is added only when missing).
std::string FormatEntry(std::string_view message);

void Print(std::string_view message);

template <typename... Args>
void Printf(fmt::format_string<Args...> format, Args&&... args) {
  Print(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace lib::log
