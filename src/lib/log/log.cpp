/*
 * Builds the whole entry in memory, prefix and line feed included, before any byte goes out, so
 * that one write(2) normally carries it.
 */
#include "lib/log/log.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace lib::log {

std::string FormatEntry(std::string_view message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char prefix[32];
  std::size_t n = std::strftime(prefix, sizeof prefix, "%Y/%m/%d %H:%M:%S ", &local);
  std::string entry(prefix, n);
  entry.append(message);
  if (entry.empty() || entry.back() != '\n') entry.push_back('\n');
  return entry;
}

void Print(std::string_view message) {
  std::string entry = FormatEntry(message);
  std::string_view rest = entry;
  while (!rest.empty()) {
    ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // After a partial write only the unsent tail is kept, so the next round continues the entry
    // instead of repeating it.
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace lib::log
