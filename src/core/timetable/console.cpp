/*
 * Sorts FET's console output one line at a time by how each line begins. A trimmed line feeds the
 * dialog message being collected, the progress counters or the bounded list of state lines, and is
 * dropped when it fits none. Collecting a message spans calls, so lines must arrive whole and in
 * FET's order, and a message counts as finished only once a button line ends it.
 */
#include "core/timetable/console.h"

#include <charconv>

namespace timetable {
namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t'))
    s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return std::string(s);
}

// The number after "==" in a trace line, or -1.
int NumberAfter(std::string_view line, std::string_view key) {
  auto at = line.find(key);
  if (at == std::string_view::npos) return -1;
  // from_chars leaves -1 in place when no number follows the key, and stops at the first other
  // character: "==12," gives 12.
  const char* begin = line.data() + at + key.size();
  int value = -1;
  std::from_chars(begin, line.data() + line.size(), value);
  return value;
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  // Searching on from behind the inserted text keeps a replacement that contains `from` from being
  // replaced again without end.
  for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// The lines that say what FET is doing, as opposed to the trace of its search.
constexpr std::string_view kStatePrefixes[] = {
    "Starting timetable generation",
    "Total searching time",
    "Simulation",
    "Time exceeded",
    "Cannot ",
    "Since the simulation",
    "Generation",
    "Timetable",
};

}  // namespace

std::string Plain(std::string message) {
  ReplaceAll(message, " Automatic Group Automatic Subgroup", "");
  ReplaceAll(message, "for subgroup ", "for class ");
  ReplaceAll(message, "for subgroup", "for class");
  ReplaceAll(message, "students set", "class");
  return message;
}

void Console::Keep(std::string line) {
  if (lines_.size() == kMaxLines) lines_.erase(lines_.begin());
  lines_.push_back(std::move(line));
}

void Console::Line(std::string_view raw) {
  std::string line = Trimmed(raw);
  // While a message is open no state or trace prefix is looked at, so message text that begins
  // like a state line stays in the message.
  if (in_message_) {
    if (StartsWith(line, "Button ") || StartsWith(line, "Default button") ||
        StartsWith(line, "Escape button") || StartsWith(line, "Pressing ")) {
      in_message_ = false;
      if (!message_.empty()) messages_.push_back(Plain(message_));
      message_.clear();
    } else if (!line.empty()) {
      message_ += (message_.empty() ? "" : " ") + line;
    }
    return;
  }
  if (StartsWith(line, "Trying to place activity number added_act==")) {
    placed_ = NumberAfter(line, "==");
    // The search can take lessons back, so the count may fall: after 40, 41, 38 placed_ is 38 and
    // most_ stays 41.
    if (placed_ > most_) most_ = placed_;
    return;
  }
  if (StartsWith(line, "with id==")) {
    int total = NumberAfter(line, "nInternalActivities==");
    if (total > 0) total_ = total;
    return;
  }
  if (StartsWith(line, "Message: ")) {
    in_message_ = true;
    message_ = line.substr(9);
    return;
  }
  if (StartsWith(line, "Title: ")) return Keep(line.substr(7));
  if (StartsWith(line, "Progress title: ")) return Keep(line.substr(16));
  if (StartsWith(line, "Progress label: ")) return Keep(line.substr(16));
  for (std::string_view prefix : kStatePrefixes)
    if (StartsWith(line, prefix)) return Keep(line);
}

}  // namespace timetable
