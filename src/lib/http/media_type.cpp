/*
 * Parses a header value from left to right. The helpers take the remaining text by reference and
 * cut what they read off its front, so ParseMediaType needs no index and only looks at the next
 * character. A breach of the grammar gives nullopt, not a partial result. Parameter values keep
 * their case.
 */
#include "lib/http/media_type.h"

#include <cstring>

#include "lib/http/headers.h"
#include "lib/unicode/unicode.h"

namespace lib::http {

namespace {

bool IsSpecial(char c) {
  // strchr also finds the terminating zero of its list, so without the first test a zero byte
  // would count as special.
  return c != '\0' && std::strchr("()<>@,;:\\\"/[]?={}", c) != nullptr;
}

bool IsTokenChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7f && !IsSpecial(c);
}

void SkipSpace(std::string_view& s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
}

// Returns empty text when the next character is no token character; the caller decides that this
// is an error.
std::string_view Token(std::string_view& s) {
  std::size_t n = 0;
  while (n < s.size() && IsTokenChar(s[n])) ++n;
  std::string_view token = s.substr(0, n);
  s.remove_prefix(n);
  return token;
}

// The text must start with the quote. "C:\dir\a.txt" keeps its backslashes, since d and a are not
// special, while \" gives a plain quote. A missing closing quote gives nullopt.
std::optional<std::string> QuotedString(std::string_view& s) {
  std::string out;
  s.remove_prefix(1);  // the opening quote
  while (!s.empty()) {
    char c = s.front();
    s.remove_prefix(1);
    if (c == '"') return out;
    // Clients send Windows paths unescaped, so a backslash escapes only the characters that
    // would otherwise end or split the value.
    if (c == '\\' && !s.empty() && IsSpecial(s.front())) {
      c = s.front();
      s.remove_prefix(1);
    }
    out.push_back(c);
  }
  return std::nullopt;
}

}  // namespace

// The view points into params, so copy it if it must outlive this object.
std::optional<std::string_view> MediaType::Param(std::string_view name) const {
  for (const auto& p : params) {
    if (EqualsIgnoreCase(p.first, name)) return p.second;
  }
  return std::nullopt;
}

std::optional<MediaType> ParseMediaType(std::string_view s) {
  MediaType mt;
  SkipSpace(s);
  std::string_view type = Token(s);
  if (type.empty()) return std::nullopt;
  mt.value = lib::unicode::AsciiLowerCase(type);
  // The subtype is optional because Content-Disposition has a single word here, as in "form-data".
  if (!s.empty() && s.front() == '/') {
    s.remove_prefix(1);
    std::string_view subtype = Token(s);
    if (subtype.empty()) return std::nullopt;
    mt.value += '/' + lib::unicode::AsciiLowerCase(subtype);
  }
  for (;;) {
    SkipSpace(s);
    if (s.empty()) return mt;
    if (s.front() != ';') return std::nullopt;
    s.remove_prefix(1);
    SkipSpace(s);
    if (s.empty()) return mt;  // a trailing ";" is common enough to let pass
    std::string name = lib::unicode::AsciiLowerCase(Token(s));
    if (name.empty() || s.empty() || s.front() != '=') return std::nullopt;
    s.remove_prefix(1);
    std::string value;
    if (!s.empty() && s.front() == '"') {
      auto quoted = QuotedString(s);
      if (!quoted) return std::nullopt;
      value = std::move(*quoted);
    } else {
      std::string_view token = Token(s);
      if (token.empty()) return std::nullopt;
      value = std::string(token);
    }
    // Must come before the push, which moves name away. The name is already lower case, so "A=1;
    // a=2" is refused.
    if (mt.Param(name)) return std::nullopt;
    mt.params.emplace_back(std::move(name), std::move(value));
  }
}

}  // namespace lib::http
