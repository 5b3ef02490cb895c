#pragma once
// The renderer: every page is a page template rendered inside a layout. The templates are read
// and parsed once, at start, into one immutable page set per page; rendering then touches no
// file and takes no lock, so any number of request threads render at once.
//
// Templates folder: each "*.tpl" file directly in it is a page file, each "*.tpl" file in its
// sub-folder "layout" a layout file, part of every page set. The page key of teachers.tpl and of
// teachers.html.tpl is "teachers" (the base name without its last two extensions).
//
// Failures are lib::Error, which abort the request.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/renderer/record_values.h"
#include "lib/http/response.h"
#include "lib/i18n/i18n.h"
#include "lib/tmpl/reflect.h"
#include "lib/tmpl/template.h"

namespace renderer {

// Takes one entry of the application log (lib::log::Print in production).
using LogSink = std::function<void(std::string_view)>;

class Renderer {
 public:
  virtual ~Renderer() = default;
  // Renders the template `layout` of the page set `name` with data as the page data into w.
  virtual void Render(lib::http::Response& w, std::string_view layout, std::string_view name,
                      const lib::tmpl::Value& data) const = 0;
};

class HTMLRenderer final : public Renderer {
 public:
  std::string TemplatePath;  // the templates folder it was made from

  // Nothing is written unless the page renders whole: then Content-Type
  // "text/html; charset=utf-8" and the page. "Template %s not found" for an unknown page key.
  // The texts are in the language of the thread's lib::i18n::Scope (the source language
  // outside one, or when the renderer's catalogues lack it).
  void Render(lib::http::Response& w, std::string_view layout, std::string_view name,
              const lib::tmpl::Value& data) const override;

  struct Page;

 private:
  friend std::shared_ptr<HTMLRenderer> NewHTMLRenderer(std::string, std::int64_t, LogSink,
                                                       std::shared_ptr<const lib::i18n::Catalogs>);
  const lib::tmpl::Funcs& FuncsOfCurrent() const;

  std::map<std::string, std::shared_ptr<Page>, std::less<>> templates_;
  std::shared_ptr<const lib::i18n::Catalogs> catalogs_;
  std::map<std::string, lib::tmpl::Funcs, std::less<>> funcs_;  // by language tag
};

// Loads every page set of the folder. With log_level (the LogLevel setting) above 0 it logs
// "Load %s template" for each page file, in lexical order. A missing or unreadable folder gives
// a renderer without pages; a file that cannot be read, parsed or escaped is the error. The
// templates' texts come from the catalogues (without them, the msgids: English).
std::shared_ptr<HTMLRenderer> NewHTMLRenderer(
    std::string template_path, std::int64_t log_level, LogSink log = {},
    std::shared_ptr<const lib::i18n::Catalogs> catalogs = nullptr);

// Installs the current renderer, which the package-level Render uses. Called at start-up, before
// any request.
void Use(std::shared_ptr<const Renderer> r);

// Renders through the current renderer; fails, writing nothing, when none is installed.
void Render(lib::http::Response& w, std::string_view layout, std::string_view name,
            const lib::tmpl::Value& data = {});

// The page data as any record (a view, nothing copied).
template <class T>
void Render(lib::http::Response& w, std::string_view layout, std::string_view name, const T& data) {
  Render(w, layout, name, lib::tmpl::ValueOf(data));
}

// The page key of a page file's name: "a.b.c.tpl" gives "a.b", "x.html.tpl" gives "x".
std::string PageKey(std::string_view file_name);

}  // namespace renderer
