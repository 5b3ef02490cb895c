#pragma once
// The application log: standard error, one entry per call, each written in one write(2) and
// prefixed with the local date and time ("2006/01/02 15:04:05 ").
//
// Safe from any thread without a lock: entries of threads that print at once do not mix (short of
// a partial write, when the rest follows). Printing never throws for the log's sake: an entry
// that standard error refuses (closed, full disk) is dropped, and the caller goes on.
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
