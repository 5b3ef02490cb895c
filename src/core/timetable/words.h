#pragma once
// The texts the timetable code builds for a person (refusals, change notes, a checker's
// faults) in the language of the request being served: the catalogue's text of the English
// msgid, "{1}", "{2}"… filled with args. Outside a request the msgid itself.
#include <initializer_list>
#include <string>
#include <string_view>

namespace timetable {

std::string tr(std::string_view msgid, std::initializer_list<std::string_view> args = {});

// Marks a msgid kept as a constant and translated with tr() where it is used.
constexpr std::string_view textId(std::string_view msgid) {
  return msgid;
}

// The name of a day of the week (0 for Monday) in that language.
std::string dayName(int day);

}  // namespace timetable
