/*
 * Rewrites a value so that it fits one spot of a page, script or style sheet, and appends the
 * result to out, whose earlier content stays as it is. Escapers spell some bytes another way,
 * while filters check the value and put kRefused in its place when it does not fit. The functions
 * share no state but build on each other: the template literal and regexp escapers hand plain
 * stretches to EscapeJSString, and FilterSrcset asks URLSchemeAllowed before NormalizeURL, which
 * judges no scheme itself. Since out may reallocate, in must not view out's own buffer.
 */
#include <algorithm>
#include <cstdint>

#include "lib/html/html.h"
#include "lib/tmpl/internal/context.h"
#include "lib/tmpl/internal/escapers.h"
#include "lib/unicode/unicode.h"

namespace lib::tmpl {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

bool IsAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsHex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void PercentEncode(unsigned char c, std::string& out) {
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 15]);
}

void UnicodeEscape(unsigned code, std::string& out, bool upper = false) {
  const char* hex = upper ? kHex : kLowerHex;
  const char escape[6] = {
      '\\',          'u', hex[(code >> 12) & 15], hex[(code >> 8) & 15], hex[(code >> 4) & 15],
      hex[code & 15]};
  out.append(escape, sizeof escape);
}

// U+2028 and U+2029 end lines in JavaScript source; their UTF-8 forms are E2 80 A8 and E2 80 A9.
bool IsJSLineSeparator(std::string_view in, std::size_t i) {
  // The length test comes before the next two bytes are read; i itself must already be in range.
  return static_cast<unsigned char>(in[i]) == 0xE2 && i + 2 < in.size() &&
         static_cast<unsigned char>(in[i + 1]) == 0x80 &&
         (static_cast<unsigned char>(in[i + 2]) == 0xA8 ||
          static_cast<unsigned char>(in[i + 2]) == 0xA9);
}

}  // namespace

namespace detail {

void EscapeUnquoted(std::string_view in, std::string& out) {
  // With nothing after the '=', a browser would skip the blank and take the next attribute as this
  // one's value.
  if (in.empty()) {
    out.append(kRefused);
    return;
  }
  lib::html::EscapeUnquotedAttribute(in, out);
}

// A URL without a scheme is relative and allowed; a scheme must be on the list below, so data: and
// other unlisted ones fail.
bool URLSchemeAllowed(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return true;
  // A colon after a '/', '?' or '#' ends no scheme: /files/javascript:x is a path.
  if (url.substr(0, colon).find_first_of("/?#") != std::string_view::npos) return true;
  // Case is folded but blanks and control characters stay, so " javascript" matches no entry and
  // is refused.
  std::string scheme = unicode::AsciiLowerCase(url.substr(0, colon));
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// An already encoded URL is not encoded twice: a%20b stays, while the lone '%' of 100% becomes
// %25.
void NormalizeURL(std::string_view in, std::string& out) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    switch (c) {
      // Reserved characters keep their meaning. The quote and parentheses, though allowed in
      // URLs, are encoded so that the URL cannot end a quoted attribute or a CSS url(...).
      case '!':
      case '#':
      case '$':
      case '&':
      case '*':
      case '+':
      case ',':
      case '/':
      case ':':
      case ';':
      case '=':
      case '?':
      case '@':
      case '[':
      case ']':
      case '-':
      case '.':
      case '_':
      case '~':
        out.push_back(static_cast<char>(c));
        continue;
      case '%':
        if (i + 2 < in.size() && IsHex(static_cast<unsigned char>(in[i + 1])) &&
            IsHex(static_cast<unsigned char>(in[i + 2]))) {
          // Only the '%' goes out here; its two digits follow as ordinary characters in the next
          // rounds.
          out.push_back('%');
          continue;
        }
        break;
      default:
        if (IsAlnum(c)) {
          out.push_back(static_cast<char>(c));
          continue;
        }
    }
    PercentEncode(c, out);
  }
}

namespace {

bool IsSrcsetSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// One width or density descriptor ("100w", "1.5x") between blanks, or none.
bool SafeDescriptor(std::string_view d) {
  while (!d.empty() && IsSrcsetSpace(d.front())) d.remove_prefix(1);
  while (!d.empty() && IsSrcsetSpace(d.back())) d.remove_suffix(1);
  // A blank left inside after trimming fails too, which limits the descriptor to one word.
  for (char c : d)
    if (!IsAlnum(static_cast<unsigned char>(c)) && c != '.') return false;
  return true;
}

}  // namespace

void FilterSrcset(std::string_view in, bool trusted, std::string& out) {
  // The '<=' admits the empty candidate after a final comma; start is then in.size(), which substr
  // still accepts.
  for (std::size_t start = 0; start <= in.size();) {
    std::size_t comma = std::min(in.find(',', start), in.size());
    std::string_view candidate = in.substr(start, comma - start);
    std::size_t url = 0;
    while (url < candidate.size() && IsSrcsetSpace(candidate[url])) ++url;
    std::size_t descriptor = url;
    while (descriptor < candidate.size() && !IsSrcsetSpace(candidate[descriptor])) ++descriptor;
    std::string_view link = candidate.substr(url, descriptor - url);
    out.append(candidate.substr(0, url));
    // In "/a b.png 100w" the link is /a and the rest holds two words, so the candidate is refused.
    // trusted waives the scheme test alone: the descriptor is still checked and the link still
    // encoded.
    if (SafeDescriptor(candidate.substr(descriptor)) && (trusted || URLSchemeAllowed(link))) {
      NormalizeURL(link, out);
      out.append(candidate.substr(descriptor));
    } else {
      out.push_back('#');
      out.append(kRefused);
    }
    if (comma == in.size()) break;
    out.push_back(',');
    start = comma + 1;
  }
}

// Unlike NormalizeURL this encodes reserved characters and '%' too, so a value can neither add a
// path segment or parameter nor pass as already encoded: a/b%20 gives a%2Fb%2520.
void EscapeURLComponent(std::string_view in, std::string& out) {
  for (char ch : in) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(ch);
    } else {
      PercentEncode(c, out);
    }
  }
}

void QueryEscape(std::string_view in, std::string& out) {
  for (char ch : in) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(ch);
    } else if (c == ' ') {
      // A real '+' takes the branch below and becomes %2B, so the two stay distinct.
      out.push_back('+');
    } else {
      PercentEncode(c, out);
    }
  }
}

void EscapeJSString(std::string_view in, std::string& out) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    switch (c) {
      case '\\':
        out.append("\\\\");
        break;
      case '/':
        out.append("\\/");
        break;
      case '"':
      case '\'':
      case '`':
      case '<':
      case '>':
      case '&':
      case '+':
      case '=':
        UnicodeEscape(c, out);
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          UnicodeEscape(c, out);
        } else if (IsJSLineSeparator(in, i)) {
          UnicodeEscape(static_cast<unsigned char>(in[i + 2]) == 0xA8 ? 0x2028 : 0x2029, out);
          i += 2;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
}

// Neither a '$' nor a '{' of the value goes in as it is: the text before may end in '$'.
void EscapeJSTemplate(std::string_view in, std::string& out) {
  std::size_t run = 0;
  for (std::size_t i = 0; i <= in.size(); ++i) {
    if (i < in.size() && in[i] != '$' && in[i] != '{') continue;
    EscapeJSString(in.substr(run, i - run), out);
    if (i < in.size()) UnicodeEscape(static_cast<unsigned char>(in[i]), out);
    run = i + 1;
  }
}

// Makes the pattern match the value literally: a.b gives a\.b. '+', '/' and '\' are not listed
// below, as EscapeJSString already turns them into forms a pattern reads literally.
void EscapeJSRegexp(std::string_view in, std::string& out) {
  if (in.empty()) {
    // An empty pattern would turn "/{{.}}/" into a line comment.
    out.append("(?:)");
    return;
  }
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    switch (c) {
      case '$':
      case '(':
      case ')':
      case '*':
      case '-':
      case '.':
      case '?':
      case '[':
      case ']':
      case '^':
      case '{':
      case '|':
      case '}':
        out.push_back('\\');
        out.push_back(c);
        break;
      default:
        // The separator is passed on as three bytes at once, because a one-byte slice would not be
        // recognised as one.
        if (IsJSLineSeparator(in, i)) {
          EscapeJSString(in.substr(i, 3), out);
          i += 2;
        } else {
          EscapeJSString(in.substr(i, 1), out);
        }
    }
  }
}

// Takes the value whole or not at all: none of it reaches out before the last check has passed.
void FilterCSSValue(std::string_view in, std::string& out) {
  // Holds the letters and digits alone, lower-cased, so that "EX-pression" is still found as
  // expression.
  std::string squashed;
  for (char ch : in) {
    unsigned char c = static_cast<unsigned char>(ch);
    bool ok = IsAlnum(c) || c >= 0x80 || c == ' ' || c == '#' || c == '%' || c == ',' || c == '-' ||
              c == '.' || c == '_' || c == '!';
    if (!ok) {
      out.append(kRefused);
      return;
    }
    if (IsAlnum(c)) squashed.push_back(unicode::AsciiLower(static_cast<char>(c)));
  }
  // Old engines ran script from these property values.
  if (squashed.find("expression") != std::string::npos ||
      squashed.find("mozbinding") != std::string::npos) {
    out.append(kRefused);
    return;
  }
  out.append(in);
}

void EscapeCSSString(std::string_view in, std::string& out) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    bool keep = IsAlnum(c) || c >= 0x80 || c == ' ' || c == '-' || c == '_' || c == '.' ||
                c == ',' || c == '#' || c == '%' || c == '!' || c == '?' || c == '@' || c == '$' ||
                c == '~' || c == '^' || c == '|';
    if (keep) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    out.push_back('\\');
    if (c >= 0x10) out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
    // A hex escape ends at the first character that is not a hex digit; a space ends it and is
    // swallowed, so one is needed when the next character would be read as part of it. After the
    // value's last character the template's own text follows, unknown here: the space goes in.
    if (i + 1 == in.size() || IsHex(static_cast<unsigned char>(in[i + 1])) || in[i + 1] == ' ' ||
        in[i + 1] == '\t' || in[i + 1] == '\n')
      out.push_back(' ');
  }
}

// Allows only letters and digits, so the value brings no '=', blank or second attribute, and only
// names that AttrKindOf reports as None. onfocus is refused; Checked comes out as checked.
void FilterHTMLName(std::string_view in, std::string& out) {
  std::string name;
  for (char ch : in) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (!IsAlnum(c)) {
      out.append(kRefused);
      return;
    }
    name.push_back(unicode::AsciiLower(static_cast<char>(c)));
  }
  if (name.empty() || AttrKindOf(name) != AttrKind::None) {
    out.append(kRefused);
    return;
  }
  out.append(name);
}

// Differs from EscapeJSString in its output: double and single quotes get a plain backslash, hex
// digits are upper case, and '/', '+' and '`' pass unchanged.
void JSEscape(std::string_view in, std::string& out) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    switch (c) {
      case '\\':
        out.append("\\\\");
        break;
      case '\'':
        out.append("\\'");
        break;
      case '"':
        out.append("\\\"");
        break;
      case '<':
      case '>':
      case '&':
      case '=':
        UnicodeEscape(c, out, true);
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          UnicodeEscape(c, out, true);
        } else if (IsJSLineSeparator(in, i)) {
          UnicodeEscape(static_cast<unsigned char>(in[i + 2]) == 0xA8 ? 0x2028 : 0x2029, out, true);
          i += 2;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
}

}  // namespace detail

}  // namespace lib::tmpl
