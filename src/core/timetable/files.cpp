/*
 * Reads and writes files whole, and makes and clears scratch folders. A folder's name carries a
 * shared prefix and its creator's process ID, and the cleanup relies on exactly that form to find
 * folders whose creator has ended. Errors on writing or creating are thrown, while the cleanup
 * passes over what it cannot remove.
 */
#include "core/timetable/files.h"

#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "lib/error.h"

namespace timetable {

std::optional<std::string> ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFileWhole(const std::filesystem::path& file, std::string_view text) {
  std::error_code ec;
  // The error is not looked at here: if the folder is still missing, opening the sibling file
  // below fails and throws.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  std::filesystem::path part = file;
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes, so a full disk shows in the check below, before the rename replaces the old
    // file.
    out.close();
    if (!out) throw lib::Error(fmt::format("cannot write {}", part.string()));
  }
  std::filesystem::rename(part, file, ec);
  if (ec) throw lib::Error(fmt::format("cannot write {}: {}", file.string(), ec.message()));
}

namespace {
constexpr std::string_view kScratchPrefix = "solvia-fet-";
}  // namespace

std::filesystem::path MakeTempFolder() {
  // The creator's PID in the name tells a later start which folders no living run owns.
  std::string pattern = (std::filesystem::temp_directory_path() /
                         fmt::format("{}{}-XXXXXX", kScratchPrefix, getpid()))
                            .string();
  if (!mkdtemp(pattern.data()))
    throw lib::Error(fmt::format("cannot make a temporary folder: {}", std::strerror(errno)));
  return pattern;
}

std::vector<std::filesystem::path> RemoveAbandonedFolders() {
  std::vector<std::filesystem::path> removed;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(std::filesystem::temp_directory_path(), ec), end;
       !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.starts_with(kScratchPrefix)) continue;
    pid_t pid = 0;
    const char* begin = name.data() + kScratchPrefix.size();
    // The name "solvia-fet-4321-aB3xYz" gives pid 4321 with `stop` at the dash; a name of another
    // form is skipped.
    auto [stop, bad] = std::from_chars(begin, name.data() + name.size(), pid);
    if (bad != std::errc{} || stop == begin || *stop != '-' || pid <= 0) continue;
    // Only a folder whose creator is gone: another server on this machine may be running FET.
    if (pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
    // Its own error code, so that one folder that cannot be removed does not end the walk.
    std::error_code gone;
    std::filesystem::remove_all(it->path(), gone);
    if (!gone) removed.push_back(it->path());
  }
  return removed;
}

}  // namespace timetable
