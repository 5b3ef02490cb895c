#pragma once
// Reads fet-cl's console output (run with --verbose=true) line by line into what the page shows:
// its state lines (the phase it is in, its dialog titles and outcome lines), how many lessons it
// has placed so far out of how many, and the texts of its dialog messages, which say in words why
// a school cannot be scheduled. The search's own trace lines are counted, not kept.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace timetable {

class Console {
 public:
  void Line(std::string_view line);

  const std::vector<std::string>& Lines() const { return lines_; }
  const std::vector<std::string>& Messages() const { return messages_; }
  int Placed() const { return placed_; }
  int Most() const { return most_; }
  int Total() const { return total_; }

  // State lines kept at most; later ones replace the oldest.
  static constexpr std::size_t kMaxLines = 400;

 private:
  void Keep(std::string line);

  std::vector<std::string> lines_;
  std::vector<std::string> messages_;
  std::string message_;  // the dialog message being read
  bool in_message_ = false;
  int placed_ = 0, most_ = 0, total_ = 0;
};

// FET's words about its own internal students sets made plain: a class given as a year without
// groups is "subgroup 1A Automatic Group Automatic Subgroup" to FET and "class 1A" to us.
std::string Plain(std::string message);

}  // namespace timetable
