#pragma once
// iCalendar text (RFC 5545): content lines ended by CRLF and folded so that no line is longer
// than 75 octets (never inside a UTF-8 sequence), and TEXT values escaped.
#include <string>
#include <string_view>

namespace lib::ical {

// A TEXT value: backslash, semicolon and comma escaped, a line break as "\n".
std::string EscapeText(std::string_view text);

class Writer {
 public:
  // One content line "name:value"; `name` may carry parameters ("DTSTART;TZID=Europe/Rome").
  // The value goes in as it stands: TEXT values go through Text.
  void Line(std::string_view name, std::string_view value);
  void Text(std::string_view name, std::string_view text) { Line(name, EscapeText(text)); }

  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

}  // namespace lib::ical
