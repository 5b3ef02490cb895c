#include "core/timetable/files.h"

#include <fmt/format.h>
#include <unistd.h>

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
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  std::filesystem::path part = file;
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) throw lib::Error(fmt::format("cannot write {}", part.string()));
  }
  std::filesystem::rename(part, file, ec);
  if (ec) throw lib::Error(fmt::format("cannot write {}: {}", file.string(), ec.message()));
}

std::filesystem::path MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "solvia-fet-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    throw lib::Error(fmt::format("cannot make a temporary folder: {}", std::strerror(errno)));
  return pattern;
}

}  // namespace timetable
