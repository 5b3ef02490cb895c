/*
 * Answers a request with a redirect, writing the target once for the header and once for the HTML
 * note, each with its own escaping.
 */
#include "lib/http/redirect.h"

#include "lib/html/html.h"
#include "lib/http/status.h"

namespace lib::http {

namespace {
// "é" in UTF-8 becomes "%c3%a9"; ASCII, "%" included, passes through, so existing escapes are not
// doubled.
std::string EscapeNonAscii(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char ch : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass as ASCII.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}
}  // namespace

void Redirect(Response& response, const Request& request, std::string_view target, int status) {
  response.SetHeader("Location", EscapeNonAscii(target));
  response.SetStatus(status);
  if (request.Method() == "GET" || request.Method() == "HEAD") {
    // A Content-Type set beforehand is kept.
    if (response.Header("Content-Type").empty()) {
      response.SetHeader("Content-Type", "text/html; charset=utf-8");
    }
  }
  if (request.Method() == "GET") {
    response.Write("<a href=\"");
    response.Write(lib::html::EscapeHTML(target));
    response.Write("\">");
    response.Write(StatusText(status));
    response.Write("</a>.\n\n");
  }
}

}  // namespace lib::http
