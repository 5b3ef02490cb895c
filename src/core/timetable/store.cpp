#include "core/timetable/store.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "core/timetable/files.h"
#include "lib/error.h"

namespace timetable {
namespace fs = std::filesystem;

namespace {

constexpr const char* kTimetableFile = "timetable.json";

}  // namespace

std::optional<fs::path> Store::LatestFolder() const {
  std::error_code ec;
  std::optional<fs::path> latest;
  for (const fs::directory_entry& entry : fs::directory_iterator(Folder(), ec)) {
    if (!entry.is_directory(ec) || !fs::is_regular_file(entry.path() / kTimetableFile, ec))
      continue;
    if (!latest || entry.path().filename() > latest->filename()) latest = entry.path();
  }
  return latest;
}

std::optional<Timetable> Store::Latest() const {
  auto folder = LatestFolder();
  if (!folder) return std::nullopt;
  auto text = ReadFile(*folder / kTimetableFile);
  if (!text) return std::nullopt;
  return FromJson(*text);
}

fs::path Store::Keep(const fs::path& input_file, const fs::path& fet_output,
                     const std::vector<std::string>& lines, const Timetable& t) const {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::string stamp = fmt::format("{:%Y-%m-%d_%H-%M-%S}", fmt::localtime(now));
  fs::create_directories(Folder());
  fs::path folder = Folder() / stamp;
  // Two runs within one second: the later one sorts after the earlier.
  for (int n = 2; fs::exists(folder); ++n) folder = Folder() / fmt::format("{}-{:02}", stamp, n);
  try {
    fs::create_directory(folder);
    fs::copy_file(input_file, folder / input_file.filename());
    fs::copy(fet_output, folder / "fet", fs::copy_options::recursive);
    std::string log;
    for (const std::string& line : lines) log += line + "\n";
    WriteFileWhole(folder / "fet-output.txt", log);
    WriteFileWhole(folder / kTimetableFile, ToJson(t));
  } catch (const fs::filesystem_error& e) {
    throw lib::Error(
        fmt::format("the timetable cannot be kept in {}: {}", folder.string(), e.what()));
  }
  return folder;
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
    if (entry.is_regular_file(ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace timetable
