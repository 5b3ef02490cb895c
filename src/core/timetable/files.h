#pragma once
// Small file helpers of the timetable folder. Failures are lib::Error naming the file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace timetable {

// The whole file, or nullopt when it cannot be opened.
std::optional<std::string> ReadFile(const std::filesystem::path& file);

// Writes a sibling file and renames it over `file`, so a reader sees the old or the new text,
// never a part; creates the folder when missing.
void WriteFileWhole(const std::filesystem::path& file, std::string_view text);

// A new empty folder of our own under the system's temporary folder ("solvia-fet-<pid>-XXXXXX").
std::filesystem::path MakeTempFolder();

// Removes the folders MakeTempFolder made in processes that are gone (a server killed while FET
// ran); returns those removed.
std::vector<std::filesystem::path> RemoveAbandonedFolders();

}  // namespace timetable
