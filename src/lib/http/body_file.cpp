/*
 * Spools bytes to an unnamed temporary file and hands them back as one read-only mapping. The
 * constructor opens the file, Append adds to it, and the first View maps it; later calls reuse
 * that mapping, so all appending has to come first.
 */
#include "lib/http/body_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "lib/error.h"

namespace lib::http {

BodyFile::BodyFile(const std::filesystem::path& dir) {
  std::filesystem::path folder = dir.empty() ? std::filesystem::temp_directory_path() : dir;
  fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    // Not every file system has unnamed files: a named one, unlinked at once, does the same.
    std::string name = (folder / "solvia-body-XXXXXX").string();
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    // The open descriptor keeps the data alive after its name is gone.
    if (fd_ >= 0) ::unlink(name.c_str());
  }
  if (fd_ < 0) {
    throw lib::Error("cannot create a temporary file in " + folder.string() + ": " +
                     std::strerror(errno));
  }
}

BodyFile::~BodyFile() {
  // size_ must still be the length that View mapped.
  if (map_) ::munmap(map_, size_);
  ::close(fd_);
}

void BodyFile::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      throw lib::Error(std::string("cannot write a request body: ") + std::strerror(errno));
    // write may take fewer bytes than offered, so the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
    size_ += static_cast<std::size_t>(n);
  }
}

std::string_view BodyFile::View() const {
  // mmap refuses a length of zero.
  if (size_ == 0) return {};
  if (!map_) {
    void* map = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (map == MAP_FAILED) {
      throw lib::Error(std::string("cannot map a request body: ") + std::strerror(errno));
    }
    ::madvise(map, size_, MADV_SEQUENTIAL);
    map_ = map;
  }
  return {static_cast<const char*>(map_), size_};
}

}  // namespace lib::http
