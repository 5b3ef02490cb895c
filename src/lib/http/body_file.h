#pragma once
// A request body too large to hold in memory, kept in a temporary file that has no name: nothing
// else can open it, and it is gone once closed, however the process ends. One thread at a time.
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace lib::http {

class BodyFile {
 public:
  // Throws lib::Error naming the folder when no file can be made there.
  explicit BodyFile(const std::filesystem::path& dir);
  ~BodyFile();
  BodyFile(const BodyFile&) = delete;
  BodyFile& operator=(const BodyFile&) = delete;

  // Throws lib::Error when the disk refuses the bytes.
  void Append(std::string_view bytes);
  std::size_t Size() const { return size_; }
  // The whole content, mapped read-only on first use; valid as long as the BodyFile, which must
  // not grow afterwards. Throws lib::Error when it cannot be mapped.
  std::string_view View() const;

 private:
  int fd_ = -1;
  std::size_t size_ = 0;
  mutable void* map_ = nullptr;
};

}  // namespace lib::http
