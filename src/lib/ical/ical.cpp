#include "lib/ical/ical.h"

namespace lib::ical {
namespace {

constexpr std::size_t kMaxOctets = 75;

bool Continues(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

}  // namespace

std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '\\':
      case ';':
      case ',':
        out += '\\';
        out += c;
        break;
      case '\r':
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "\\n";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        // Other control characters are not allowed in TEXT; a tab is.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    }
  }
  return out;
}

void Writer::Line(std::string_view name, std::string_view value) {
  std::string line;
  line.reserve(name.size() + value.size() + 1);
  line.append(name).append(":").append(value);
  // The first line holds 75 octets, each continuation a leading space and 74 more.
  std::size_t start = 0, room = kMaxOctets;
  while (line.size() - start > room) {
    // A UTF-8 sequence is at most 4 octets: the cut moves back at most 3 to stay out of one (and
    // cuts a run of stray continuation octets where it must).
    std::size_t end = start + room;
    for (int back = 0; back < 3 && Continues(static_cast<unsigned char>(line[end])); ++back) --end;
    out_.append(line, start, end - start).append("\r\n ");
    start = end;
    room = kMaxOctets - 1;
  }
  out_.append(line, start, std::string::npos).append("\r\n");
}

}  // namespace lib::ical
