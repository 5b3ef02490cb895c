#include "lib/html/html.h"

#include <array>

namespace lib::html {
namespace {

// Replacement texts indexed by byte; an empty entry keeps the byte.
constexpr std::array<std::string_view, 256> kReplacements = [] {
  std::array<std::string_view, 256> t{};
  t['&'] = "&amp;";
  t['<'] = "&lt;";
  t['>'] = "&gt;";
  t['"'] = "&#34;";
  t['\''] = "&#39;";
  t[0] = "\xEF\xBF\xBD";
  return t;
}();

}  // namespace

void EscapeHTML(std::string_view in, std::string& out) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    std::string_view rep = kReplacements[static_cast<unsigned char>(in[i])];
    if (rep.empty()) continue;
    out.append(in.substr(run, i - run));
    out.append(rep);
    run = i + 1;
  }
  out.append(in.substr(run));
}

std::string EscapeHTML(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  EscapeHTML(in, out);
  return out;
}

}  // namespace lib::html
