#pragma once
// Where timetables live under the installation's var folder:
//
//   <var>/timetable-week.json                  the week's days, periods and start time
//   <var>/timetables/<YYYY-MM-DD_HH-MM-SS>/    one folder per generated timetable:
//       solvia.fet                             the file FET was given
//       fet/                                   FET's own output (HTML, XML, the data file)
//       fet-output.txt                         FET's state lines
//       timetable.json                         our reading of it (written last)
//
// A folder counts once its timetable.json is there, so a run that fails half-way never replaces
// the latest timetable.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/timetable/timetable.h"

namespace timetable {

class Store {
 public:
  explicit Store(std::filesystem::path var_dir) : var_(std::move(var_dir)) {}

  std::filesystem::path WeekFile() const { return var_ / "timetable-week.json"; }
  std::filesystem::path Folder() const { return var_ / "timetables"; }

  // The newest complete timetable folder.
  std::optional<std::filesystem::path> LatestFolder() const;
  // Its timetable; nullopt when there is none yet.
  std::optional<Timetable> Latest() const;

  // Keeps a finished run: copies the input file and FET's output folder into a new dated
  // folder, writes the state lines and, last, the timetable. Returns the new folder.
  std::filesystem::path Keep(const std::filesystem::path& input_file,
                             const std::filesystem::path& fet_output,
                             const std::vector<std::string>& lines, const Timetable& t) const;

 private:
  std::filesystem::path var_;
};

// The names of the regular files directly in a folder, sorted.
std::vector<std::string> FilesIn(const std::filesystem::path& folder);

}  // namespace timetable
