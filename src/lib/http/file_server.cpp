#include "lib/http/file_server.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "lib/http/compress.h"
#include "lib/http/headers.h"
#include "lib/http/http_date.h"
#include "lib/http/path.h"
#include "lib/http/response.h"
#include "lib/http/router.h"

namespace lib::http {

namespace {

struct TypeEntry {
  std::string_view extension;
  std::string_view type;
};

constexpr TypeEntry kTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".txt", "text/plain; charset=utf-8"},
    {".csv", "text/csv; charset=utf-8"},
    {".xml", "text/xml; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".avif", "image/avif"},
    {".ico", "image/x-icon"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".pdf", "application/pdf"},
    {".wasm", "application/wasm"},
    {".zip", "application/zip"},
};

bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

// `inner` is `outer` or lies below it; both are canonical.
bool Contains(const std::filesystem::path& outer, const std::filesystem::path& inner) {
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *o != *i) return false;
  }
  return true;
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The folder, opened once; files are opened relative to it.
struct Root {
  Descriptor dir;
  std::filesystem::path canonical;

  // `relative` opened for reading without leaving the folder. The kernel refuses any step out,
  // whether by ".." or by a symbolic link; an absolute link is refused by it as well, so those
  // are followed here and kept only when they end inside the folder.
  Descriptor Open(const std::string& relative) const {
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, dir.Get(), relative.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != EXDEV) return Descriptor(static_cast<int>(fd));
    std::error_code ec;
    std::filesystem::path target = std::filesystem::canonical(canonical / relative, ec);
    if (ec || !Contains(canonical, target)) return Descriptor();
    return Descriptor(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  }
};

bool ReadAll(int fd, std::size_t size, std::string& content) {
  content.resize(size);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, content.data() + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::chrono::sys_seconds Seconds(std::time_t t) {
  return std::chrono::sys_seconds{std::chrono::seconds{t}};
}

struct Loaded {
  std::shared_ptr<const std::string> content;
  std::shared_ptr<const std::string> gzipped;  // null where compression does not apply
  std::string modified;                        // the Last-Modified text
  std::string etag;                            // of `content`; `gzipped` adds "-gz" inside
};

// The validator of a file's content: its size and modification time, which the cache keys on.
std::string EntityTag(const struct stat& info) {
  return fmt::format("\"{:x}-{:x}.{:x}\"", info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
}

std::string GzipTag(std::string_view etag) {
  return std::string(etag.substr(0, etag.size() - 1)) + "-gz\"";
}

// Whether If-None-Match names `etag` (compared weakly, as a GET's validator is) or is "*".
bool NoneMatchHits(std::string_view header, std::string_view etag) {
  while (!header.empty()) {
    std::size_t comma = header.find(',');
    std::string_view tag = header.substr(0, comma);
    header = comma == header.npos ? std::string_view() : header.substr(comma + 1);
    while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    if (tag == "*" || tag == etag) return true;
  }
  return false;
}

std::shared_ptr<const Loaded> Load(int fd, const struct stat& info, std::string_view type) {
  auto loaded = std::make_shared<Loaded>();
  loaded->modified = HttpDate(Seconds(info.st_mtime));
  loaded->etag = EntityTag(info);
  auto content = std::make_shared<std::string>();
  if (!ReadAll(fd, static_cast<std::size_t>(info.st_size), *content)) return nullptr;
  if (content->size() >= kMinCompressedBytes && Compressible(type)) {
    loaded->gzipped = std::make_shared<const std::string>(Gzip(*content, kOnceLevel));
  }
  loaded->content = std::move(content);
  return loaded;
}

// Files by path, valid while the file keeps its size and modification time. Small files only,
// and few of them: the folder holds a stylesheet and a few scripts.
class Cache {
 public:
  static constexpr std::size_t kMaxFileBytes = 1 << 20;
  static constexpr std::size_t kMaxEntries = 256;

  std::shared_ptr<const Loaded> Find(const std::string& path, const struct stat& info) const {
    std::shared_lock lock(mu_);
    auto it = entries_.find(path);
    if (it == entries_.end() || !Same(it->second, info)) return nullptr;
    return it->second.content;
  }

  void Keep(const std::string& path, const struct stat& info,
            std::shared_ptr<const Loaded> content) {
    if (info.st_size > static_cast<off_t>(kMaxFileBytes)) return;
    std::unique_lock lock(mu_);
    if (entries_.size() >= kMaxEntries) entries_.clear();
    entries_[path] = Entry{info.st_size, info.st_mtim, std::move(content)};
  }

 private:
  struct Entry {
    off_t size;
    timespec mtime;
    std::shared_ptr<const Loaded> content;
  };
  static bool Same(const Entry& e, const struct stat& info) {
    return e.size == info.st_size && e.mtime.tv_sec == info.st_mtim.tv_sec &&
           e.mtime.tv_nsec == info.st_mtim.tv_nsec;
  }

  mutable std::shared_mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace

std::string_view ContentTypeFor(std::string_view file_name) {
  for (const TypeEntry& entry : kTypes) {
    if (EndsWithIgnoreCase(file_name, entry.extension)) return entry.type;
  }
  return "application/octet-stream";
}

Handler FileServer(std::filesystem::path root) {
  auto folder = std::make_shared<Root>();
  folder->dir = Descriptor(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::error_code ec;
  folder->canonical = std::filesystem::canonical(root, ec);
  auto cache = std::make_shared<Cache>();
  return [folder, cache](Request& request, Response& response) {
    if (!folder->dir.Valid()) return NotFound(response);
    std::string path = CleanPath(request.Path());
    // A decoded NUL cannot name a file, and would cut the name short in the system calls.
    if (path.find('\0') != std::string::npos) return NotFound(response);

    std::string relative = path == "/" ? "." : path.substr(1);
    Descriptor file = folder->Open(relative);
    struct stat info {};
    if (!file.Valid() || ::fstat(file.Get(), &info) != 0) return NotFound(response);
    std::string_view name = path;
    if (S_ISDIR(info.st_mode)) {
      if (!request.Path().ends_with('/')) {
        // Relative links inside the folder's index.html need the trailing "/".
        response.SetHeader("Location", UrlWithPath(request, path + "/"));
        response.SetStatus(301);
        return;
      }
      relative = relative == "." ? "index.html" : relative + "/index.html";
      file = folder->Open(relative);
      if (!file.Valid() || ::fstat(file.Get(), &info) != 0) return NotFound(response);
      name = "index.html";
    }
    if (!S_ISREG(info.st_mode)) return NotFound(response);

    std::string_view type = ContentTypeFor(name.substr(name.rfind('/') + 1));
    std::shared_ptr<const Loaded> file_data = cache->Find(relative, info);
    if (!file_data) {
      file_data = Load(file.Get(), info, type);
      if (!file_data) return NotFound(response);
      cache->Keep(relative, info, file_data);
    }
    // The browser keeps the file and asks again with its ETag each time it is used: a reply
    // of a few headers while the file stays the same, and the new file as soon as it changes.
    response.SetHeader("Cache-Control", "no-cache");
    response.SetHeader("Last-Modified", file_data->modified);
    const bool gzip = file_data->gzipped && AcceptsGzip(request);
    if (file_data->gzipped) VaryOnAcceptEncoding(response);
    std::string etag = gzip ? GzipTag(file_data->etag) : file_data->etag;
    response.SetHeader("ETag", etag);
    if (request.Method() == "GET" || request.Method() == "HEAD") {
      std::string_view none_match = request.Header("If-None-Match");
      std::string_view since = request.Header("If-Modified-Since");
      auto t = since.empty() ? std::nullopt : ParseHttpDate(since);
      if (!none_match.empty() ? NoneMatchHits(none_match, etag)
                              : t && Seconds(info.st_mtime) <= *t) {
        response.SetStatus(304);
        return;
      }
    }
    response.SetHeader("Content-Type", type);
    response.SetStatus(200);
    if (gzip && request.Method() != "HEAD") {
      response.SetHeader("Content-Encoding", "gzip");
      response.SetSharedBody(file_data->gzipped);
    } else {
      response.SetSharedBody(file_data->content);
    }
  };
}

}  // namespace lib::http
