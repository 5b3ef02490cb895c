/*
 * Escapes text for HTML by looking up each byte in one of two tables built at compile time, one
 * for text and quoted attributes and one for unquoted attributes, and copying the stretches
 * between replacements whole.
 */
#include "lib/html/html.h"

#include <array>

namespace lib::html {
namespace {

// Replacement texts indexed by byte; an empty entry keeps the byte.
using Table = std::array<std::string_view, 256>;

constexpr Table MakeTable(bool unquoted) {
  Table t{};
  t['&'] = "&amp;";
  t['<'] = "&lt;";
  t['>'] = "&gt;";
  t['"'] = "&#34;";
  t['\''] = "&#39;";
  t[0] = "\xEF\xBF\xBD";
  if (unquoted) {
    t['\t'] = "&#9;";
    t['\n'] = "&#10;";
    t['\f'] = "&#12;";
    t['\r'] = "&#13;";
    t[' '] = "&#32;";
    t['='] = "&#61;";
    t['`'] = "&#96;";
  }
  return t;
}

constexpr Table kText = MakeTable(false);
constexpr Table kUnquoted = MakeTable(true);

void Replace(const Table& table, std::string_view in, std::string& out) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    std::string_view rep = table[static_cast<unsigned char>(in[i])];
    if (rep.empty()) continue;
    // Copies the untouched bytes since the last replacement in one go. For "a<b" this appends "a",
    // then "&lt;", sets run to 2, and the append after the loop adds "b".
    out.append(in.substr(run, i - run));
    out.append(rep);
    run = i + 1;
  }
  out.append(in.substr(run));
}

}  // namespace

void EscapeHTML(std::string_view in, std::string& out) {
  Replace(kText, in, out);
}

void EscapeUnquotedAttribute(std::string_view in, std::string& out) {
  Replace(kUnquoted, in, out);
}

std::string EscapeHTML(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  EscapeHTML(in, out);
  return out;
}

}  // namespace lib::html
