// Feeds the iCalendar writer and the POSIX zone-rule reader. The first byte picks which. Whatever
// the text, every written line holds at most 75 octets and ends with CRLF, no CR or LF stands
// alone, a continuation starts inside no UTF-8 sequence (of valid text), and unfolding gives back
// the line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/ical/ical.h"
#include "lib/ical/zone.h"

namespace {

bool Continues(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

void Check(const std::string& text, const std::string& unfolded) {
  std::string joined;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos || end - at > 75) std::abort();
    std::string_view line(text.data() + at, end - at);
    if (line.find_first_of("\r\n") != std::string_view::npos) std::abort();
    if (at > 0 && line.front() == ' ') {
      line.remove_prefix(1);
      // Only a run of stray continuation octets (longer than any sequence) is cut inside.
      if (!line.empty() && Continues(line.front()) &&
          !(line.size() >= 4 && Continues(line[1]) && Continues(line[2]) && Continues(line[3])))
        std::abort();
    }
    joined += line;
    at = end + 2;
  }
  if (!unfolded.empty() && joined != unfolded) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  lib::ical::Writer w;
  if (data[0] & 1) {
    auto rule = lib::ical::ParsePosixRule(input);
    if (!rule) return 0;
    lib::ical::WriteTimeZone(w, "Fuzz/Zone", *rule);
    Check(w.Take(), "");
  } else {
    w.Text("SUMMARY", input);
    Check(w.Take(), "SUMMARY:" + lib::ical::EscapeText(input));
  }
  return 0;
}
