/*
 * Splits template source into tokens and turns literal text into values. Lex makes a Lexer, whose
 * scan alternates between plain text and the inside of {{...}} actions; the pieces go into a token
 * list that ends with Eof, or with Error when a helper threw on malformed input. Token text is a
 * view into the input, so the input has to outlive the tokens. Quoted and numeric tokens are only
 * delimited during the scan; Unescape, DecodeRune, ParseInteger and ParseFloat work out their
 * values later and report bad ones by returning false or 0.
 */
#include "lib/tmpl/internal/lexer.h"

#include <charconv>

#include <fmt/format.h>

#include "lib/tmpl/internal/format.h"
#include "lib/unicode/unicode.h"

namespace lib::tmpl::detail {

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
// Bytes from 0x80 up count as word characters, so a UTF-8 name is kept whole without being
// decoded. The unsigned copy matters because a plain char may be signed, and then such bytes would
// compare below zero.
bool IsAlnum(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
         u >= 0x80;
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Both callers pass a byte that IsAlnum refused, so it is below 0x80 and one byte is a whole
// character. Control characters get the code alone; an exclamation mark gives U+0021 '!'.
std::string CharName(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7F) return fmt::format("U+{:04X} '{}'", u, c);
  return fmt::format("U+{:04X}", u);
}

class Lexer {
 public:
  explicit Lexer(std::string_view in) : in_(in) {}

  // Good for one call, since the token list is moved out at the end. A LexError thrown at any
  // depth lands here and becomes one Error token at the failing position, with the message kept in
  // error_; the tokens found before it stay in the list.
  std::vector<Token> Run() {
    try {
      LexAll();
    } catch (const LexError& e) {
      error_ = e.message;
      Emit(Tok::Error, e.pos, e.pos);
    }
    if (toks_.empty() || toks_.back().type != Tok::Error) Emit(Tok::Eof, in_.size(), in_.size());
    return std::move(toks_);
  }
  const std::string& Error() const { return error_; }

 private:
  struct LexError {
    std::size_t pos;
    std::string message;
  };

  void Emit(Tok type, std::size_t from, std::size_t to) {
    toks_.push_back(
        {type, static_cast<std::uint32_t>(from), LineAt(from), in_.substr(from, to - from)});
  }

  // Lines are asked for in increasing positions, so one forward scan counts them all.
  std::uint32_t LineAt(std::size_t pos) {
    for (; line_pos_ < pos && line_pos_ < in_.size(); ++line_pos_)
      if (in_[line_pos_] == '\n') ++line_;
    return line_;
  }

  [[noreturn]] void Fail(std::size_t pos, std::string message) {
    throw LexError{pos, std::move(message)};
  }

  // pos may equal the input size, where substr gives an empty view and the answer is false, but a
  // larger pos would make substr throw std::out_of_range.
  bool At(std::size_t pos, std::string_view s) const { return in_.substr(pos, s.size()) == s; }
  // " -}}": white space, a dash and the closing delimiter.
  bool AtRightTrim(std::size_t pos) const {
    return pos < in_.size() && IsSpace(in_[pos]) && At(pos + 1, "-}}");
  }

  void LexAll() {
    std::size_t pos = 0;
    bool trim_next = false;
    while (true) {
      std::size_t open = in_.find("{{", pos);
      std::size_t text_end = open == std::string_view::npos ? in_.size() : open;
      // A dash opens a left trim only when white space follows it: {{- 3}} trims the text before
      // it, while {{-3}} holds the number -3. The bound on open + 3 keeps both reads inside the
      // input.
      bool left_trim = open != std::string_view::npos && open + 3 < in_.size() &&
                       in_[open + 2] == '-' && IsSpace(in_[open + 3]);
      std::size_t from = pos, to = text_end;
      if (trim_next)
        while (from < to && IsSpace(in_[from])) ++from;
      if (left_trim)
        while (to > from && IsSpace(in_[to - 1])) --to;
      if (to > from) Emit(Tok::Text, from, to);
      if (open == std::string_view::npos) return;
      pos = open + 2 + (left_trim ? 2 : 0);
      if (At(pos, "/*")) {
        std::size_t close = in_.find("*/", pos + 2);
        if (close == std::string_view::npos) Fail(open, "unclosed comment");
        pos = close + 2;
        if (At(pos, "}}")) {
          pos += 2;
          trim_next = false;
        } else if (AtRightTrim(pos)) {
          pos += 4;
          trim_next = true;
        } else {
          Fail(pos, "comment ends before closing delimiter");
        }
        continue;
      }
      Emit(Tok::LeftDelim, open, open + 2);
      pos = LexAction(pos, &trim_next);
    }
  }

  // Lexes the inside of an action from pos; returns the position after its closing delimiter.
  std::size_t LexAction(std::size_t pos, bool* trim_next) {
    int parens = 0;
    while (true) {
      if (pos >= in_.size()) Fail(pos, "unclosed action");
      // Tested before white space is, because a trim marker starts with a white-space byte that
      // must not end up in a Space token.
      if (At(pos, "}}") || AtRightTrim(pos)) {
        if (parens > 0) Fail(pos, "unclosed left paren");
        bool trim = !At(pos, "}}");
        // A trim marker puts the braces two bytes further on, past the white space and the dash;
        // the token covers only the braces.
        std::size_t delim = trim ? pos + 2 : pos;
        Emit(Tok::RightDelim, delim, delim + 2);
        *trim_next = trim;
        return delim + 2;
      }
      char c = in_[pos];
      std::size_t start = pos;
      if (IsSpace(c)) {
        while (pos < in_.size() && IsSpace(in_[pos]) && !AtRightTrim(pos)) ++pos;
        if (pos == start) {
          // The white space belongs to a trim marker; the loop emits the delimiter next.
          continue;
        }
        Emit(Tok::Space, start, pos);
      } else if (c == '=') {
        Emit(Tok::Assign, pos, pos + 1);
        ++pos;
      } else if (c == ':') {
        if (!At(pos, ":=")) Fail(pos, "expected :=");
        Emit(Tok::Declare, pos, pos + 2);
        pos += 2;
      } else if (c == '|') {
        Emit(Tok::Pipe, pos, pos + 1);
        ++pos;
      } else if (c == '"' || c == '\'') {
        pos = Quoted(pos, c);
        Emit(c == '"' ? Tok::String : Tok::Char, start, pos);
      } else if (c == '`') {
        std::size_t close = in_.find('`', pos + 1);
        if (close == std::string_view::npos) Fail(pos, "unterminated raw quoted string");
        pos = close + 1;
        Emit(Tok::RawString, start, pos);
      } else if (c == '$') {
        ++pos;
        while (pos < in_.size() && IsAlnum(in_[pos])) ++pos;
        pos = Terminated(pos);
        Emit(Tok::Variable, start, pos);
      } else if (c == '.') {
        // What follows the dot decides: .5 is a number, .name a field, and anything else leaves a
        // lone dot. In .a.b the first word stops at the second dot, so two Field tokens come out.
        if (pos + 1 < in_.size() && IsDigit(in_[pos + 1])) {
          pos = Number(pos);
          Emit(Tok::Number, start, pos);
        } else if (pos + 1 < in_.size() && IsAlnum(in_[pos + 1])) {
          ++pos;
          while (pos < in_.size() && IsAlnum(in_[pos])) ++pos;
          pos = Terminated(pos);
          Emit(Tok::Field, start, pos);
        } else {
          ++pos;
          Emit(Tok::Dot, start, pos);
        }
      } else if (c == '+' || c == '-' || IsDigit(c)) {
        pos = Number(pos);
        Emit(Tok::Number, start, pos);
      } else if (IsAlnum(c)) {
        while (pos < in_.size() && IsAlnum(in_[pos])) ++pos;
        pos = Terminated(pos);
        Emit(Keyword(in_.substr(start, pos - start)), start, pos);
      } else if (c == '(') {
        ++parens;
        Emit(Tok::LeftParen, pos, pos + 1);
        ++pos;
      } else if (c == ')') {
        if (--parens < 0) Fail(pos, "unexpected right paren");
        Emit(Tok::RightParen, pos, pos + 1);
        ++pos;
      } else if (c == ',') {
        Emit(Tok::Comma, pos, pos + 1);
        ++pos;
      } else {
        Fail(pos, "unrecognized character in action: " + CharName(c));
      }
    }
  }

  // A word must be followed by something that can end it.
  std::size_t Terminated(std::size_t pos) {
    // A right trim marker needs no test of its own, as it begins with white space. An = isn't
    // among the cases below, so $x=1 fails here while $x:=1 passes.
    if (pos >= in_.size() || IsSpace(in_[pos]) || At(pos, "}}")) return pos;
    switch (in_[pos]) {
      case '.':
      case ',':
      case '|':
      case ':':
      case ')':
      case '(':
        return pos;
      default:
        Fail(pos, "bad character " + CharName(in_[pos]));
    }
  }

  // Finds the end of a literal without resolving its escapes, which is left to Unescape. Returns
  // the position after the closing quote.
  std::size_t Quoted(std::size_t pos, char quote) {
    const char* what =
        quote == '"' ? "unterminated quoted string" : "unterminated character constant";
    for (++pos;; ++pos) {
      if (pos >= in_.size() || in_[pos] == '\n') Fail(pos, what);
      if (in_[pos] == '\\') {
        ++pos;
        if (pos >= in_.size() || in_[pos] == '\n') Fail(pos, what);
      } else if (in_[pos] == quote) {
        return pos + 1;
      }
    }
  }

  // Finds where a number ends and leaves its value to ParseInteger or ParseFloat. It accepts more
  // than they do: 0b12 and 1e get through here and are rejected when converted.
  std::size_t Number(std::size_t pos) {
    std::size_t start = pos;
    if (in_[pos] == '+' || in_[pos] == '-') ++pos;
    auto run = [&](auto ok) {
      while (pos < in_.size() && (ok(in_[pos]) || in_[pos] == '_')) ++pos;
    };
    auto dec = [](char c) { return IsDigit(c); };
    bool hex = false;
    if (At(pos, "0x") || At(pos, "0X")) {
      pos += 2;
      hex = true;
      run([](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    } else if (At(pos, "0o") || At(pos, "0O") || At(pos, "0b") || At(pos, "0B")) {
      pos += 2;
      run(dec);
    } else {
      run(dec);
    }
    if (pos < in_.size() && in_[pos] == '.') {
      ++pos;
      if (hex)
        run([](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
      else
        run(dec);
    }
    if (pos < in_.size() && ((!hex && (in_[pos] == 'e' || in_[pos] == 'E')) ||
                             (hex && (in_[pos] == 'p' || in_[pos] == 'P')))) {
      ++pos;
      if (pos < in_.size() && (in_[pos] == '+' || in_[pos] == '-')) ++pos;
      run(dec);
    }
    if (pos < in_.size() && IsAlnum(in_[pos])) {
      Fail(start, fmt::format("bad number syntax: \"{}\"", in_.substr(start, pos + 1 - start)));
    }
    if (pos == start + 1 && (in_[start] == '+' || in_[start] == '-')) {
      Fail(start, fmt::format("bad number syntax: \"{}\"", in_.substr(start, 1)));
    }
    return pos;
  }

  // The whole word has to match, so iffy is an Identifier; true and false share Tok::Bool and are
  // told apart by their text.
  static Tok Keyword(std::string_view w) {
    static const std::pair<std::string_view, Tok> kWords[] = {
        {"if", Tok::If},
        {"else", Tok::Else},
        {"end", Tok::End},
        {"range", Tok::Range},
        {"with", Tok::With},
        {"define", Tok::Define},
        {"template", Tok::Template},
        {"block", Tok::Block},
        {"break", Tok::Break},
        {"continue", Tok::Continue},
        {"nil", Tok::Nil},
        {"true", Tok::Bool},
        {"false", Tok::Bool},
    };
    for (const auto& [word, tok] : kWords)
      if (w == word) return tok;
    return Tok::Identifier;
  }

  std::string_view in_;
  std::vector<Token> toks_;
  std::string error_;
  // line_ is the line number at offset line_pos_. Both only move forward, so a request for an
  // earlier position would get the later line number.
  std::size_t line_pos_ = 0;
  std::uint32_t line_ = 1;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Lexed Lex(std::string_view text) {
  Lexer lexer(text);
  Lexed out;
  out.tokens = lexer.Run();
  out.error = lexer.Error();
  return out;
}

// s is the literal without its quotes. On false, out may already hold the part resolved so far.
bool Unescape(std::string_view s, char quote, std::string& out) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == quote) return false;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (++i >= s.size()) return false;
    char e = s[i];
    switch (e) {
      case 'a':
        out.push_back('\a');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'v':
        out.push_back('\v');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '"':
      case '\'':
        if (e != quote) return false;
        out.push_back(e);
        break;
      case 'x':
      case 'u':
      case 'U': {
        std::size_t n = e == 'x' ? 2 : e == 'u' ? 4 : 8;
        // i stands on the letter, so the n digits need index i + n to exist. \x41 has size 4, i =
        // 1 and n = 2, so index 3 is the last one, and v = 4 * 16 + 1 = 65, the letter A.
        if (i + n >= s.size()) return false;
        std::uint32_t v = 0;
        for (std::size_t k = 1; k <= n; ++k) {
          int h = HexValue(s[i + k]);
          if (h < 0) return false;
          v = v * 16 + static_cast<std::uint32_t>(h);
        }
        i += n;
        if (e == 'x') {
          out.push_back(static_cast<char>(v));
        } else {
          if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
          unicode::Append(out, v);
        }
        break;
      }
      default: {
        if (e < '0' || e > '7' || i + 2 >= s.size()) return false;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k) {
          char d = s[i + k];
          if (d < '0' || d > '7') return false;
          v = v * 8 + static_cast<std::uint32_t>(d - '0');
        }
        if (v > 255) return false;
        out.push_back(static_cast<char>(v));
        i += 2;
      }
    }
  }
  return true;
}

// s must not be empty, and *r is written only on success.
std::size_t DecodeRune(std::string_view s, std::uint32_t* r) {
  unsigned char c = static_cast<unsigned char>(s[0]);
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || n > s.size()) return 0;
  std::uint32_t v = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    unsigned char d = static_cast<unsigned char>(s[k]);
    if ((d >> 6) != 2) return 0;
    v = (v << 6) | (d & 0x3F);
  }
  *r = v;
  return n;
}

// The prefix picks the base once the sign is off: 0x1F is 31, 0b101 is 5 and 017 is octal 15.
// Underscores are dropped, so 1_000 is 1000. Values above INT64_MAX come out as Uint, and those
// beyond 64 bits return false.
bool ParseInteger(std::string_view text, Value* out) {
  bool neg = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    neg = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 1 && text[0] == '0') {
    char p = text[1];
    if (p == 'x' || p == 'X')
      base = 16;
    else if (p == 'o' || p == 'O')
      base = 8;
    else if (p == 'b' || p == 'B')
      base = 2;
    if (base != 10)
      text.remove_prefix(2);
    else
      base = 8;  // a leading zero means octal
  }
  std::string digits;
  for (char c : text)
    if (c != '_') digits.push_back(c);
  if (digits.empty()) return false;
  std::uint64_t u = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), u, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) return false;
  if (neg) {
    if (u > static_cast<std::uint64_t>(INT64_MAX) + 1) return false;
    *out = Value::Int(static_cast<std::int64_t>(0 - u));
  } else if (u <= static_cast<std::uint64_t>(INT64_MAX)) {
    *out = Value::Int(static_cast<std::int64_t>(u));
  } else {
    *out = Value::Uint(u);
  }
  return true;
}

// The hex format of from_chars wants no 0x prefix and from_chars takes no leading plus, so both
// are cut off first. 0x1.8p3 is read as hex 1.8 times two to the third, 1.5 * 8 = 12.
bool ParseFloat(std::string_view text, Value* out) {
  std::string digits;
  for (char c : text)
    if (c != '_') digits.push_back(c);
  std::string_view d = digits;
  bool neg = false;
  if (!d.empty() && (d[0] == '+' || d[0] == '-')) {
    neg = d[0] == '-';
    d.remove_prefix(1);
  }
  auto format = std::chars_format::general;
  if (d.size() > 1 && d[0] == '0' && (d[1] == 'x' || d[1] == 'X')) {
    d.remove_prefix(2);
    format = std::chars_format::hex;
  }
  if (d.empty()) return false;
  double f = 0;
  auto [end, ec] = std::from_chars(d.data(), d.data() + d.size(), f, format);
  if (ec != std::errc() || end != d.data() + d.size()) return false;
  *out = Value::Float(neg ? -f : f);
  return true;
}
// Words a token for an error message. Keywords appear as <if>; other text goes through Quote and
// is cut after ten bytes, with three dots to show it. true and false are not in the keyword cases
// and appear quoted.
std::string TokenString(const Token& t) {
  switch (t.type) {
    case Tok::Eof:
      return "EOF";
    case Tok::If:
    case Tok::Else:
    case Tok::End:
    case Tok::Range:
    case Tok::With:
    case Tok::Define:
    case Tok::Template:
    case Tok::Block:
    case Tok::Break:
    case Tok::Continue:
    case Tok::Nil:
      return "<" + std::string(t.text) + ">";
    default: {
      std::string out;
      if (t.text.size() > 10) {
        Quote(t.text.substr(0, 10), out);
        out.append("...");
      } else {
        Quote(t.text, out);
      }
      return out;
    }
  }
}

}  // namespace lib::tmpl::detail
