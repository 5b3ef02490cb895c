#include "core/api/notice.h"

#include <chrono>

#include "core/api/api.h"
#include "core/api/failure_page.h"
#include "lib/session/cookie.h"

namespace api {
namespace {

constexpr std::string_view kCookie = "notice";

std::chrono::sys_seconds now() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

}  // namespace

void setNotice(lib::http::Response& w, std::string_view text, std::string_view undo) {
  lib::session::Values values{{"text", std::string(text)}};
  if (!undo.empty()) values["undo"] = std::string(undo);
  if (auto cookie = store().Save(kCookie, values, now())) w.AddHeader("Set-Cookie", cookie.value());
}

PageNotice takeNotice(const lib::http::Request& r, lib::http::Response& w) {
  if (!isNavigation(r)) return {};
  if (!lib::session::FindCookie(r.Header("Cookie"), kCookie)) return {};
  w.AddHeader("Set-Cookie", std::string(kCookie) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Lax");
  auto values = store().Read(r.Header("Cookie"), kCookie, now());
  if (!values) return {};
  PageNotice notice;
  if (auto text = values.value().find("text"); text != values.value().end())
    notice.Text = text->second;
  if (auto undo = values.value().find("undo"); undo != values.value().end())
    notice.Undo = undo->second;
  return notice;
}

}  // namespace api
