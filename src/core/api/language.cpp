/*
 * Gives each request its language and lets a visitor change it. withLanguage sets the choice for
 * as long as the wrapped handler runs, and tr reads it there without being passed the request.
 * languageHandler stores a new choice in a cookie, which chosenLanguage prefers to the browser's
 * Accept-Language on later requests. The languages come from the catalogs last installed by
 * useLanguages, or from English alone before that.
 */
#include "core/api/language.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "core/renderer/texts.h"
#include "lib/http/redirect.h"
#include "lib/session/cookie.h"

namespace api {
namespace {

constexpr std::string_view kCookie = "lang";

std::mutex installed_mutex;
std::vector<std::shared_ptr<const lib::i18n::Catalogs>> installed;  // kept for the process' life
std::atomic<const lib::i18n::Catalogs*> current{nullptr};

const lib::i18n::Catalogs& englishAlone() {
  static const auto alone = lib::i18n::Catalogs::Load("", "");
  return *alone;
}

// A path of this site ("/teachers?x=1"), not another site's ("//evil", "/\evil", "http:…").
bool sitePath(std::string_view back) {
  return back.starts_with('/') && !back.starts_with("//") && !back.starts_with("/\\") &&
         back.find_first_of("\r\n") == std::string_view::npos;
}

// The page the choice was made on: the Referer's path when it is a page of this host.
std::string_view backTo(const lib::http::Request& r) {
  // For host "school", a Referer that goes on with "school/teachers?x=1" after the scheme gives
  // "/teachers?x=1"; "schoolyard/x" fails because a slash must follow the host.
  std::string_view referer = r.Header("Referer"), host = r.Header("Host");
  for (std::string_view scheme : {"http://", "https://"}) {
    if (host.empty() || !referer.starts_with(scheme)) continue;
    std::string_view rest = referer.substr(scheme.size());
    if (rest.starts_with(host) && rest.substr(host.size()).starts_with('/')) {
      std::string_view path = rest.substr(host.size());
      if (sitePath(path)) return path;
    }
  }
  return "/";
}

}  // namespace

// Older catalogs stay in the list because readers hold plain pointers and references into them
// without taking the lock. The pointer is read before the move empties catalogs; a null argument
// goes back to English alone.
void useLanguages(std::shared_ptr<const lib::i18n::Catalogs> catalogs) {
  std::lock_guard lock(installed_mutex);
  current.store(catalogs.get(), std::memory_order_release);
  if (catalogs) installed.push_back(std::move(catalogs));
}

const lib::i18n::Catalogs& languages() {
  const lib::i18n::Catalogs* c = current.load(std::memory_order_acquire);
  return c ? *c : englishAlone();
}

const lib::i18n::Language& chosenLanguage(const lib::http::Request& r) {
  const lib::i18n::Catalogs& all = languages();
  // A cookie tag that the catalogs do not have is passed over, and the browser's header decides.
  if (auto tag = lib::session::FindCookie(r.Header("Cookie"), kCookie))
    if (const lib::i18n::Language* chosen = all.Find(*tag)) return *chosen;
  return all.Choose(r.Header("Accept-Language"));
}

lib::http::Handler withLanguage(lib::http::Handler next) {
  return [next = std::move(next)](lib::http::Request& r, lib::http::Response& w) {
    lib::i18n::Scope scope(chosenLanguage(r));
    next(r, w);
  };
}

const lib::i18n::Language& language() {
  const lib::i18n::Language* l = lib::i18n::Current();
  return l ? *l : languages().Source();
}

std::string tr(std::string_view msgid) {
  return language().Text(msgid);
}

// The msgid is looked up before it is filled, so the arguments go into the translation and are not
// part of the key.
std::string tr(std::string_view msgid, std::initializer_list<std::string_view> args) {
  std::vector<std::string> texts(args.begin(), args.end());
  return renderer::Fill(language().Text(msgid), texts);
}

lib::http::Handler languageHandler() {
  return [](lib::http::Request& r, lib::http::Response& w) {
    if (r.Method() != "POST") {
      w.SetStatus(405);
      w.SetHeader("Allow", "POST");
      return;
    }
    const lib::i18n::Language* chosen = languages().Find(r.FormValue("lang"));
    if (!chosen) {
      w.SetStatus(400);
      w.SetHeader("Content-Type", "text/plain; charset=utf-8");
      w.Write("400 no such language\n");
      return;
    }
    auto now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    // The cookie takes the tag of the language found, not the form's text. The 303 makes the
    // browser load the page with GET.
    w.AddHeader("Set-Cookie", lib::session::SetCookieHeader(kCookie, chosen->Tag(), now));
    lib::http::Redirect(w, r, backTo(r), 303);
  };
}

}  // namespace api
