#include "core/api/documents.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/config/config.h"
#include "core/renderer/renderer.h"
#include "lib/error.h"

namespace api {
namespace {

namespace fs = std::filesystem;

struct DocumentsPage {
  std::vector<Document> Documents;
};
BOOST_DESCRIBE_STRUCT(DocumentsPage, (), (Documents))

// The file system's own words for what failed on the path.
[[noreturn]] void Fail(std::string_view op, const fs::path& path, const std::error_code& ec) {
  throw lib::Error(fmt::format("{} {}: {}", op, path.string(), ec.message()));
}
[[noreturn]] void Fail(std::string_view op, const fs::path& path, int error) {
  Fail(op, path, std::error_code(error, std::system_category()));
}

// Closes the descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A regular file up to the size limit. Opening never waits (a FIFO or a device would), and what
// the descriptor turns out to be decides before any byte is read.
std::string ReadWhole(const fs::path& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) Fail("open", path, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) Fail("stat", path, errno);
  if (!S_ISREG(st.st_mode))
    throw lib::Error(fmt::format("read {}: not a regular file", path.string()));
  const auto limit = static_cast<std::size_t>(config::DocumentMaxBytes);
  auto tooLarge = [&] {
    return lib::Error(
        fmt::format("read {}: larger than the limit of {} bytes (SOLVIA_DOCUMENT_MAX_BYTES)",
                    path.string(), limit));
  };
  if (static_cast<std::uintmax_t>(st.st_size) > limit) throw tooLarge();
  std::string out;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("read", path, errno);
    if (n == 0) break;
    // The file may grow while it is read.
    if (out.size() + static_cast<std::size_t>(n) > limit) throw tooLarge();
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

std::string NameOf(const std::string& description) {
  try {
    YAML::Node root = YAML::Load(description);
    if (!root.IsMap()) return {};
    YAML::Node name = root["name"];
    if (!name.IsScalar()) return {};
    return name.Scalar();
  } catch (const YAML::Exception&) {
    return {};
  }
}

fs::file_status Examine(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(path, ec);
  if (ec) Fail("lstat", path, ec);
  return status;
}

// The names in a folder, byte-wise sorted.
std::vector<std::string> List(const fs::path& folder, std::error_code& ec) {
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void Visit(const fs::path& path, std::string_view name, const fs::file_status& status, bool root,
           std::vector<Document>& out) {
  if (fs::is_directory(status)) {
    std::error_code ec;
    std::vector<std::string> names = List(path, ec);
    if (ec) {
      // A sub-folder that cannot be listed is passed over; the root cannot be.
      if (root) Fail("open", path, ec);
      return;
    }
    for (const std::string& entry : names) {
      fs::path child = path / entry;
      Visit(child, entry, Examine(child), false, out);
    }
    return;
  }
  if (name != config::DocumentConfigFn) return;
  Document document;
  document.ConfigFile = ReadWhole(path);
  document.Config.Name = NameOf(document.ConfigFile);
  out.push_back(std::move(document));
}

}  // namespace

std::vector<Document> getDocumentsFromFS() {
  fs::path root(config::DocumentRootDir);
  std::vector<Document> out;
  Visit(root, root.filename().string(), Examine(root), true, out);
  return out;
}

lib::http::Handler documentsHandler() {
  return [](lib::http::Request&, lib::http::Response& w) {
    DocumentsPage page{getDocumentsFromFS()};
    renderer::Render(w, "base", "documents", page);
  };
}

}  // namespace api
