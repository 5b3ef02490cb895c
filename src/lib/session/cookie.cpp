/*
 * Searches a Cookie header part by part without copying, and builds the Set-Cookie text by
 * appending. The value found is a view into the caller's header, so that text must outlive it.
 */
#include "lib/session/cookie.h"

#include "lib/http/http_date.h"
#include "lib/session/session.h"

namespace lib::session {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::string_view> FindCookie(std::string_view cookie_header, std::string_view name) {
  while (!cookie_header.empty()) {
    std::size_t end = cookie_header.find(';');
    std::string_view part = Trim(cookie_header.substr(0, end));
    // Advanced before the part is examined, so that the `continue` below still makes progress. The
    // last part has no ';' and leaves the header empty, which ends the loop.
    cookie_header = end == std::string_view::npos ? "" : cookie_header.substr(end + 1);

    // Only the first '=' splits, which keeps Base64 padding: "login-session=abc==" gives "abc==".
    std::size_t equals = part.find('=');
    if (equals == std::string_view::npos || part.substr(0, equals) != name) continue;
    std::string_view value = part.substr(equals + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return std::nullopt;
}

std::string SetCookieHeader(std::string_view name, std::string_view value,
                            std::chrono::sys_seconds now) {
  std::string header;
  header.append(name).append("=").append(value);
  header.append("; Path=/; Expires=").append(lib::http::HttpDate(now + kMaxAge));
  header.append("; Max-Age=").append(std::to_string(kMaxAge.count()));
  header.append("; HttpOnly; SameSite=Lax");
  return header;
}

}  // namespace lib::session
