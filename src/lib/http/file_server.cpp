#include "lib/http/file_server.h"

#include <sys/stat.h>

#include <cctype>
#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>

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
  if (text.size() < suffix.size()) return false;
  text.remove_prefix(text.size() - suffix.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != suffix[i]) return false;
  }
  return true;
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

std::string HttpDate(std::time_t t) {
  std::tm gmt{};
  gmtime_r(&t, &gmt);
  char text[64];
  std::size_t n = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &gmt);
  return std::string(text, n);
}

std::time_t ParseHttpDate(std::string_view text) {
  std::tm tm{};
  std::string s(text);
  const char* end = strptime(s.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  if (end == nullptr || *end != '\0') return -1;
  return timegm(&tm);
}

bool ReadFile(const std::filesystem::path& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

std::string_view ContentTypeFor(std::string_view file_name) {
  for (const TypeEntry& entry : kTypes) {
    if (EndsWithIgnoreCase(file_name, entry.extension)) return entry.type;
  }
  return "application/octet-stream";
}

Handler FileServer(std::filesystem::path root) {
  return [root = std::move(root)](Request& request, Response& response) {
    std::string path = CleanPath(request.Path());
    // A decoded NUL cannot name a file, and would cut the name short in the system calls.
    if (path.find('\0') != std::string::npos) return NotFound(response);

    std::error_code ec;
    const std::filesystem::path base = std::filesystem::canonical(root, ec);
    if (ec) return NotFound(response);
    std::filesystem::path file = std::filesystem::canonical(base / path.substr(1), ec);
    if (ec || !Contains(base, file)) return NotFound(response);

    if (std::filesystem::is_directory(file, ec)) {
      if (!request.Path().ends_with('/')) {
        // Relative links inside the folder's index.html need the trailing "/".
        response.SetHeader("Location", UrlWithPath(request, path + "/"));
        response.SetStatus(301);
        return;
      }
      file = std::filesystem::canonical(file / "index.html", ec);
      if (ec || !Contains(base, file)) return NotFound(response);
    }
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return NotFound(response);

    const std::string modified = HttpDate(info.st_mtime);
    std::string_view since = request.Header("If-Modified-Since");
    if (!since.empty() && (request.Method() == "GET" || request.Method() == "HEAD")) {
      std::time_t t = ParseHttpDate(since);
      if (t != -1 && info.st_mtime <= t) {
        response.SetHeader("Last-Modified", modified);
        response.SetStatus(304);
        return;
      }
    }
    std::string content;
    if (!ReadFile(file, content)) return NotFound(response);
    response.SetHeader("Content-Type", ContentTypeFor(file.filename().string()));
    response.SetHeader("Last-Modified", modified);
    response.SetStatus(200);
    response.MutableBody() = std::move(content);
  };
}

}  // namespace lib::http
