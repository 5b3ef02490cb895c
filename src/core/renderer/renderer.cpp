#include "core/renderer/renderer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "core/renderer/texts.h"
#include "lib/error.h"
#include "lib/log/log.h"

namespace renderer {

struct HTMLRenderer::Page {
  std::shared_ptr<const lib::tmpl::Set> set;
  // The size of the last page rendered, to size the next buffer in one go.
  mutable std::atomic<std::size_t> size_hint{0};
};

namespace {

// Lexical cleaning of a slash-separated path: no empty or "." elements, ".." resolved where it
// can be, no trailing slash; "." for nothing.
std::string CleanPath(std::string_view path) {
  bool rooted = !path.empty() && path[0] == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(i, slash - i);
    i = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (rooted) continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out.push_back('/');
    out.append(parts[k]);
  }
  return out.empty() ? "." : out;
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return CleanPath(name);
  return CleanPath(std::string(dir) + "/" + std::string(name));
}

// The "*.tpl" files directly in dir, as dir joined with their names, in lexical order. A folder
// that is missing or cannot be read has none.
std::vector<std::string> ListTemplates(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(dir.empty() ? "." : dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".tpl") != 0) continue;
    std::error_code type_ec;
    if (fs::is_directory(it->path(), type_ec)) continue;
    names.push_back(JoinPath(dir, name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string BaseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::shared_ptr<const lib::tmpl::File> ParseFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw lib::Error(fmt::format("open {}: {}", path, std::strerror(errno)));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw lib::Error(fmt::format("read {}: {}", path, std::strerror(errno)));
  return lib::tmpl::Parse(BaseName(path), std::move(text).str(), TextFuncNames());
}

std::mutex installed_mutex;
std::vector<std::shared_ptr<const Renderer>> installed;  // kept for the life of the process
std::atomic<const Renderer*> current{nullptr};

}  // namespace

std::string PageKey(std::string_view file_name) {
  std::string key(file_name);
  for (int i = 0; i < 2; ++i) {
    std::size_t dot = key.rfind('.');
    if (dot != std::string::npos) key.erase(dot);
  }
  return key;
}

std::shared_ptr<HTMLRenderer> NewHTMLRenderer(std::string template_path, std::int64_t log_level,
                                              LogSink log,
                                              std::shared_ptr<const lib::i18n::Catalogs> catalogs) {
  if (!log) log = [](std::string_view line) { lib::log::Print(line); };
  auto r = std::make_shared<HTMLRenderer>();
  r->TemplatePath = std::move(template_path);
  r->catalogs_ = catalogs ? std::move(catalogs) : lib::i18n::Catalogs::Load("", "");
  for (const std::string& tag : r->catalogs_->Tags())
    r->funcs_.emplace(tag, TextFuncs(*r->catalogs_, *r->catalogs_->Find(tag)));
  std::vector<std::string> pages = ListTemplates(CleanPath(r->TemplatePath));
  std::vector<std::string> layouts = ListTemplates(JoinPath(r->TemplatePath, "layout"));

  // Each layout is read and parsed once, when the first page needs it; every page set then
  // holds the same parsed layouts.
  std::vector<std::shared_ptr<const lib::tmpl::File>> parsed_layouts;
  bool layouts_parsed = false;
  std::vector<std::string> keys;  // in order of first appearance
  std::map<std::string, std::vector<std::shared_ptr<const lib::tmpl::File>>> files;
  for (const std::string& page : pages) {
    if (log_level > 0) log(fmt::format("Load {} template", page));
    std::string key = PageKey(BaseName(page));
    if (!layouts_parsed) {
      for (const std::string& layout : layouts) parsed_layouts.push_back(ParseFile(layout));
      layouts_parsed = true;
    }
    auto [it, added] = files.try_emplace(key);
    if (added) keys.push_back(key);
    // A second page file of the same key is parsed into the first one's set, layouts again first.
    it->second.insert(it->second.end(), parsed_layouts.begin(), parsed_layouts.end());
    it->second.push_back(ParseFile(page));
  }
  for (const std::string& key : keys) {
    auto page = std::make_shared<HTMLRenderer::Page>();
    page->set = lib::tmpl::Set::Build(files[key]);
    r->templates_.emplace(key, std::move(page));
  }
  return r;
}

void HTMLRenderer::Render(lib::http::Response& w, std::string_view layout, std::string_view name,
                          const lib::tmpl::Value& data) const {
  auto it = templates_.find(name);
  if (it == templates_.end()) throw lib::Error(fmt::format("Template {} not found", name));
  const Page& page = *it->second;
  std::string body;
  body.reserve(page.size_hint.load(std::memory_order_relaxed));
  page.set->Execute(body, layout, data, {}, &FuncsOfCurrent());
  page.size_hint.store(body.size(), std::memory_order_relaxed);
  // Only a page that rendered whole sets its headers: a failure answers with the failure reply
  // alone.
  w.SetHeader("Content-Type", "text/html; charset=utf-8");
  // Pages show records that change: Back or a revisit after a change must not show a kept copy.
  w.SetHeader("Cache-Control", "no-store");
  w.Write(std::move(body));
}

const lib::tmpl::Funcs& HTMLRenderer::FuncsOfCurrent() const {
  const lib::i18n::Language* current = lib::i18n::Current();
  auto it = funcs_.find(current ? current->Tag() : catalogs_->Source().Tag());
  return it != funcs_.end() ? it->second : funcs_.find(catalogs_->Source().Tag())->second;
}

void Use(std::shared_ptr<const Renderer> r) {
  std::lock_guard lock(installed_mutex);
  current.store(r.get(), std::memory_order_release);
  if (r) installed.push_back(std::move(r));
}

void Render(lib::http::Response& w, std::string_view layout, std::string_view name,
            const lib::tmpl::Value& data) {
  const Renderer* r = current.load(std::memory_order_acquire);
  if (!r) {
    throw lib::Error(
        "You should set a renderer with Use() first if you want to use Renderer() package "
        "function.");
  }
  r->Render(w, layout, name, data);
}

}  // namespace renderer
