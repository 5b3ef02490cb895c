// Lexer and parser of the template language.
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "lib/error.h"
#include "lib/tmpl/internal/format.h"
#include "lib/tmpl/internal/node.h"
#include "lib/tmpl/template.h"
#include "lib/unicode/unicode.h"

namespace lib::tmpl {

namespace detail {

namespace {

// Bounds the recursion of the parser, the escaper and the executor on nested structures.
constexpr int kMaxNesting = 100;

// White space inside actions is a token of its own because the parser needs it: .A .B is two
// arguments and .A.B one. Error is turned into an exception by the parser's Next and Peek, so its
// other methods don't meet it.
enum class Tok : std::uint8_t {
  Text,
  LeftDelim,
  RightDelim,
  Space,
  Field,
  Variable,
  Dot,
  Identifier,
  String,
  RawString,
  Char,
  Number,
  Bool,
  Nil,
  Pipe,
  LeftParen,
  RightParen,
  Declare,
  Assign,
  Comma,
  // keywords
  If,
  Else,
  End,
  Range,
  With,
  Define,
  Template,
  Block,
  Break,
  Continue,
  Eof,
  Error,
};

// text is a view into the input, so tokens are good only as long as that string stays in place.
// pos counts bytes from zero and line counts from one; Eof and Error have empty text and carry
// just a position.
struct Token {
  Tok type;
  std::uint32_t pos;
  std::uint32_t line;
  std::string_view text;
};

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsAlnum(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
         u >= 0x80;
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string CharName(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7F) return fmt::format("U+{:04X} '{}'", u, c);
  return fmt::format("U+{:04X}", u);
}

// Turns the whole input into tokens in one pass: LexAll handles the text between actions and hands
// each action to LexAction, which returns where the text resumes. Positions are passed along as
// arguments; the state the methods share is the token list, the line counter and the error
// message.
class Lexer {
 public:
  explicit Lexer(std::string_view in) : in_(in) {}

  // May be called once, as the list is moved out of the object. The result is never empty: it ends
  // with Eof after a full scan or with Error after a failure, and the parser's clamped reads rely
  // on that last token.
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

  // from must not lie before that of the preceding token, because LineAt can't go back to an
  // earlier line.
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
      bool left_trim = open != std::string_view::npos && open + 3 < in_.size() &&
                       in_[open + 2] == '-' && IsSpace(in_[open + 3]);
      // For the input "a {{- 1 -}} b", open is 2, the left trim cuts the text 0..2 to 0..1, the
      // action is read from 6 and ends at 11, and the next text starts at 12 instead of 11.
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
        // A comment leaves no token, so the texts on either side can follow each other directly in
        // the list; AddText joins them.
        continue;
      }
      Emit(Tok::LeftDelim, open, open + 2);
      pos = LexAction(pos, &trim_next);
    }
  }

  // Lexes the inside of an action from pos; returns the position after its closing delimiter.
  std::size_t LexAction(std::size_t pos, bool* trim_next) {
    // Counted per action, so a closing delimiter inside an open parenthesis is an error and the
    // parser sees balanced parentheses before every RightDelim.
    int parens = 0;
    while (true) {
      if (pos >= in_.size()) Fail(pos, "unclosed action");
      // This test has to come before the one for white space, or a trim marker, which starts with
      // white space, would go to the Space branch.
      if (At(pos, "}}") || AtRightTrim(pos)) {
        if (parens > 0) Fail(pos, "unclosed left paren");
        bool trim = !At(pos, "}}");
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
    // A trim marker passes as white space, since it starts with it. = is missing from the cases
    // below, so an assignment needs a blank after the variable: $x =1 passes and $x=1 does not.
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

  // pos is on the opening quote and the result lies just past the closing one, so the token keeps
  // both quotes; StringValue and NumberLiteral cut them off.
  std::size_t Quoted(std::size_t pos, char quote) {
    const char* what =
        quote == '"' ? "unterminated quoted string" : "unterminated character constant";
    for (++pos;; ++pos) {
      if (pos >= in_.size() || in_[pos] == '\n') Fail(pos, what);
      if (in_[pos] == '\\') {
        // Steps over whatever follows the backslash, so an escaped quote doesn't end the literal.
        // Whether the escape is a known one is checked later in Unescape.
        ++pos;
        if (pos >= in_.size() || in_[pos] == '\n') Fail(pos, what);
      } else if (in_[pos] == quote) {
        return pos + 1;
      }
    }
  }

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
    // The message includes the first offending byte: 12ab stops at pos 2 and reports 12a.
    if (pos < in_.size() && IsAlnum(in_[pos])) {
      Fail(start, fmt::format("bad number syntax: \"{}\"", in_.substr(start, pos + 1 - start)));
    }
    if (pos == start + 1 && (in_[start] == '+' || in_[start] == '-')) {
      Fail(start, fmt::format("bad number syntax: \"{}\"", in_.substr(start, 1)));
    }
    return pos;
  }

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
  std::size_t line_pos_ = 0;
  std::uint32_t line_ = 1;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The contents of a quoted literal (without its quotes), escapes resolved; false when malformed.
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
        // Exactly three octal digits are required, e itself being the first, so \0 alone is
        // malformed. \101 gives 1 * 64 + 0 * 8 + 1 = 65, and \400 is 256, too large for a byte.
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

// Decodes one UTF-8 sequence; returns its length, 0 when invalid.
std::size_t DecodeRune(std::string_view s, std::uint32_t* r) {
  unsigned char c = static_cast<unsigned char>(s[0]);
  // The leading bits 0, 110, 1110 and 11110 stand for one to four bytes; a continuation byte or
  // anything else in first place gives 0.
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || n > s.size()) return 0;
  // The length bits are masked off and each further byte adds six bits: C3 A9 gives 3, then 3 * 64
  // + 41 = 233.
  std::uint32_t v = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    unsigned char d = static_cast<unsigned char>(s[k]);
    if ((d >> 6) != 2) return 0;
    v = (v << 6) | (d & 0x3F);
  }
  *r = v;
  return n;
}

// Returns false on missing digits, on a digit outside the base and on values beyond 64 bits. 017
// is octal and gives 15, 08 fails at the 8, and a plain 0 stays decimal because the prefix test
// needs two characters.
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
    // A negative value may have the magnitude 2^63, one above INT64_MAX; 0 - u then wraps to the
    // bits of INT64_MIN. Positive values above INT64_MAX become Uint instead.
    if (u > static_cast<std::uint64_t>(INT64_MAX) + 1) return false;
    *out = Value::Int(static_cast<std::int64_t>(0 - u));
  } else if (u <= static_cast<std::uint64_t>(INT64_MAX)) {
    *out = Value::Int(static_cast<std::int64_t>(u));
  } else {
    *out = Value::Uint(u);
  }
  return true;
}

// from_chars knows neither underscores, a leading plus nor the 0x prefix, so all three are removed
// before the call and the sign is put back at the end. It must also reach the end of the digits,
// so 1e fails at the e.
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

// Keywords are shown as <if>, other tokens in quoted form; text over ten bytes is cut there and
// gets three dots. Eof needs its own word because its text is empty.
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

}  // namespace

// Builds the trees of one file by recursive descent over a token list that is complete before
// parsing starts and isn't changed afterwards, which is why references to tokens stay valid
// throughout. A lexing error comes up only when the parser reaches its Error token, so a parse
// error earlier in the text is reported first. Any failure throws and abandons the parser, so
// counters need no repair on that path.
class Parser {
 public:
  // The text has to be in the File before the Parser is built, since the lexer keeps a view of
  // file.text_ and the tokens point into it.
  static void Init(File& file, std::string name, std::string text) {
    file.name_ = std::move(name);
    file.text_ = std::move(text);
    Parser parser(file);
    parser.Run();
  }

 private:
  explicit Parser(File& file) : file_(file), lexer_(file.text_) {}

  void Run() {
    toks_ = lexer_.Run();
    root_scope_ = InternName("$");
    StartTree(file_.name_);
    ListNode* root = New<ListNode>(NodeType::List, 0, 1);
    while (true) {
      const Token& t = Next();
      if (t.type == Tok::Eof) break;
      if (t.type == Tok::Text) {
        AddText(root, t);
        continue;
      }
      // t is a left delimiter.
      std::size_t mark = i_;
      // Definitions are accepted only here, at the top level; inside a list, define reaches Action
      // and fails as an unexpected token.
      if (NextNonSpace().type == Tok::Define) {
        Definition();
        continue;
      }
      i_ = mark;
      Append(root, Action());
    }
    // AddTree looks into the root, so it must be set first. The file's main tree is added last,
    // after those of its definitions.
    tree_->root = root;
    AddTree(std::move(current_));
  }
  // The file owns every node made here; the pointers between nodes own nothing and stay valid as
  // long as the File, even for a tree that AddTree drops.
  template <class N>
  N* New(NodeType type, std::uint32_t pos, std::uint32_t line) {
    auto node = std::make_unique<N>(type, pos, line);
    N* raw = node.get();
    file_.nodes_.push_back(std::move(node));
    return raw;
  }

  [[noreturn]] void Fail(std::uint32_t line, const std::string& message) {
    throw lib::Error(fmt::format("template: {}:{}: {}", file_.name_, line, message));
  }
  [[noreturn]] void Unexpected(const Token& t, std::string_view context) {
    Fail(t.line, fmt::format("unexpected {} in {}", TokenString(t), context));
  }

  // The token list ends with Eof or Error, which repeat when read past.
  const Token& Next() {
    const Token& t = toks_[std::min(i_, toks_.size() - 1)];
    if (t.type == Tok::Error) Fail(t.line, lexer_.Error());
    ++i_;
    return t;
  }
  const Token& Peek() {
    const Token& t = toks_[std::min(i_, toks_.size() - 1)];
    if (t.type == Tok::Error) Fail(t.line, lexer_.Error());
    return t;
  }
  const Token& NextNonSpace() {
    while (Peek().type == Tok::Space) Next();
    return Next();
  }
  // Consumes the spaces it skips, so the following Next returns the very token seen here.
  const Token& PeekNonSpace() {
    while (Peek().type == Tok::Space) Next();
    return Peek();
  }
  // Undoes one Next. After NextNonSpace it brings back the token but not the spaces before it.
  void Backup() { --i_; }
  const Token& Expect(Tok type, std::string_view context) {
    const Token& t = NextNonSpace();
    if (t.type != type) Unexpected(t, context);
    return t;
  }

  // Overwrites the state of the tree being read, so Definition and Block save theirs before
  // calling. The new tree sees only $ and counts as outside any range. current_ owns the tree, and
  // tree_ is a plain pointer to it.
  void StartTree(const std::string& name) {
    current_ = std::make_unique<Tree>();
    current_->name = name;
    current_->file = &file_;
    tree_ = current_.get();
    vars_.assign(1, root_scope_);
    range_depth_ = 0;
  }

  void AddText(ListNode* list, const Token& t) {
    // Texts split only by comments or trimmed actions join into one.
    if (!list->nodes.empty() && list->nodes.back()->type == NodeType::Text) {
      // Text around a definition joins too, since that leaves no node in the list; the node keeps
      // the position and index of its first piece.
      static_cast<TextNode*>(list->nodes.back())->text.append(t.text);
      return;
    }
    TextNode* n = New<TextNode>(NodeType::Text, t.pos, t.line);
    n->text = t.text;
    n->index = tree_->texts++;
    list->nodes.push_back(n);
  }

  void Append(ListNode* list, Node* n) {
    if (n) list->nodes.push_back(n);
  }

  // A definition read later in the same file may not replace a non-empty one; across files the
  // set applies the replacement rule.
  void AddTree(std::unique_ptr<Tree> tree) {
    tree->empty = IsEmpty(tree->root);
    // A name has at most one entry, so the first match settles it: an empty old tree is replaced,
    // an empty new one is dropped, and two with content are an error.
    for (auto& old : file_.trees_) {
      if (old->name != tree->name) continue;
      if (old->empty) {
        old = std::move(tree);
      } else if (!tree->empty) {
        Fail(tree->root->line,
             fmt::format("template: multiple definition of template \"{}\"", tree->name));
      }
      return;
    }
    file_.trees_.push_back(std::move(tree));
  }

  // Empty means text of white space only; any other kind of node makes it false. A list without
  // nodes is empty.
  static bool IsEmpty(const ListNode* list) {
    for (const Node* n : list->nodes) {
      if (n->type != NodeType::Text) return false;
      for (char c : static_cast<const TextNode*>(n)->text)
        if (!IsSpace(c) && c != '\v' && c != '\f') return false;
    }
    return true;
  }

  // Shared by branches, blocks and parentheses, so the limit applies to their combined depth:
  // level 100 passes and 101 fails. Each call needs its Unnest on the normal return path.
  void Nest(std::uint32_t line) {
    if (++depth_ > kMaxNesting) Fail(line, "structures nested too deeply");
  }
  void Unnest() { --depth_; }

  // {{define "name"}} ... {{end}}, after the keyword.
  void Definition() {
    const Token& name = NextNonSpace();
    if (name.type != Tok::String && name.type != Tok::RawString) Unexpected(name, "define clause");
    std::string n = StringValue(name);
    Expect(Tok::RightDelim, "define clause");
    // range_depth_ needs no saving here: Definition is called from Run alone, where no range is
    // open.
    auto outer = std::move(current_);
    Tree* outer_tree = tree_;
    auto outer_vars = vars_;
    StartTree(n);
    Tok end;
    ListNode* body = ItemList(&end);
    if (end != Tok::End) Fail(name.line, "unexpected {{else}} in define clause");
    Expect(Tok::RightDelim, "end");
    tree_->root = body;
    AddTree(std::move(current_));
    current_ = std::move(outer);
    tree_ = outer_tree;
    vars_ = std::move(outer_vars);
  }

  // The nodes up to an {{end}} or {{else}}, whose keyword is left in *end.
  ListNode* ItemList(Tok* end) {
    ListNode* list = New<ListNode>(NodeType::List, Peek().pos, Peek().line);
    while (true) {
      const Token& t = Next();
      if (t.type == Tok::Text) {
        AddText(list, t);
        continue;
      }
      if (t.type == Tok::Eof) Fail(t.line, "unexpected EOF");
      // t can only be a left delimiter here. The keyword after it is read ahead; unless it closes
      // the list, the position goes back so that Action sees it.
      std::size_t mark = i_;
      const Token& k = NextNonSpace();
      if (k.type == Tok::End || k.type == Tok::Else) {
        *end = k.type;
        // The closing delimiter is still unread: an else may be followed by if or with, so the
        // caller decides what to expect.
        return list;
      }
      i_ = mark;
      Append(list, Action());
    }
  }

  // After a left delimiter.
  Node* Action() {
    const Token& t = NextNonSpace();
    switch (t.type) {
      case Tok::Block:
        return Block(t);
      case Tok::Break:
      case Tok::Continue: {
        const char* word = t.type == Tok::Break ? "{{break}}" : "{{continue}}";
        // range_depth_ is zero in a fresh tree, so a break in a block inside a range is refused as
        // well.
        if (range_depth_ == 0) Fail(t.line, fmt::format("{} outside {{{{range}}}}", word));
        const Token& d = NextNonSpace();
        if (d.type != Tok::RightDelim) Unexpected(d, word);
        return New<Node>(t.type == Tok::Break ? NodeType::Break : NodeType::Continue, t.pos,
                         t.line);
      }
      case Tok::Else:
        // ItemList takes else and end within a list, so they get here only from the top level.
        Fail(t.line, "unexpected {{else}}");
      case Tok::End:
        Fail(t.line, "unexpected {{end}}");
      case Tok::If:
        return Control(t, NodeType::If);
      case Tok::Range:
        return Control(t, NodeType::Range);
      case Tok::With:
        return Control(t, NodeType::With);
      case Tok::Template:
        return TemplateCall(t);
      default: {
        Backup();
        const Token& first = Peek();
        ActionNode* a = New<ActionNode>(NodeType::Action, first.pos, first.line);
        a->pipe = Pipeline("command", Tok::RightDelim);
        a->index = tree_->actions++;
        // field is set for a lone field such as {{.A}} or {{.A.B}}, with no variable, pipe or
        // argument beside it. args[0] can be read because Command refuses empty commands.
        if (a->pipe->decl.empty() && a->pipe->cmds.size() == 1 &&
            a->pipe->cmds[0]->args.size() == 1 &&
            a->pipe->cmds[0]->args[0]->type == NodeType::Field)
          a->field = static_cast<const FieldNode*>(a->pipe->cmds[0]->args[0]);
        return a;
      }
    }
  }

  // Reads a whole branch structure after its keyword, up to and including the {{end}}. Names
  // declared in the header or in either list are dropped from vars_ at the end.
  BranchNode* Control(const Token& keyword, NodeType type) {
    Nest(keyword.line);
    // Declarations compares this string with range to allow two variables, so it is more than
    // message text.
    const char* context = type == NodeType::If ? "if" : type == NodeType::Range ? "range" : "with";
    std::size_t scope = vars_.size();
    BranchNode* b = New<BranchNode>(type, keyword.pos, keyword.line);
    b->pipe = Pipeline(context, Tok::RightDelim);
    // Only the main list counts as being in the range; a break in its else list needs another
    // range around it.
    if (type == NodeType::Range) ++range_depth_;
    Tok end;
    b->list = ItemList(&end);
    if (type == NodeType::Range) --range_depth_;
    if (end == Tok::Else) {
      const Token& next = PeekNonSpace();
      if ((type == NodeType::If && next.type == Tok::If) ||
          (type == NodeType::With && next.type == Tok::With)) {
        // {{else if}} and {{else with}} nest a structure that shares this one's {{end}}.
        const Token& k = Next();
        // For {{if a}}x{{else if b}}y{{end}} the inner Control reads y and the only {{end}}, so
        // nothing is expected after it here. The recursion happens before Unnest, so each else if
        // in a chain uses up one nesting level.
        b->else_list = New<ListNode>(NodeType::List, k.pos, k.line);
        b->else_list->nodes.push_back(Control(k, type));
      } else {
        Expect(Tok::RightDelim, "else");
        b->else_list = ItemList(&end);
        if (end != Tok::End) Fail(keyword.line, fmt::format("expected end; found {{{{else}}}}"));
        Expect(Tok::RightDelim, "end");
      }
    } else {
      Expect(Tok::RightDelim, "end");
    }
    vars_.resize(scope);
    Unnest();
    return b;
  }

  TemplateNode* TemplateCall(const Token& keyword) {
    const Token& name = NextNonSpace();
    if (name.type != Tok::String && name.type != Tok::RawString)
      Unexpected(name, "template clause");
    TemplateNode* t = New<TemplateNode>(NodeType::Template, keyword.pos, keyword.line);
    t->name = StringValue(name);
    t->index = tree_->calls++;
    // A pipeline is optional. When the name is followed directly by the delimiter, that token is
    // consumed and pipe stays unset.
    if (NextNonSpace().type != Tok::RightDelim) {
      Backup();
      t->pipe = Pipeline("template clause", Tok::RightDelim);
    }
    return t;
  }

  // {{block "name" pipeline}} body {{end}}: defines name and calls it.
  TemplateNode* Block(const Token& keyword) {
    Nest(keyword.line);
    const Token& name = NextNonSpace();
    if (name.type != Tok::String && name.type != Tok::RawString) Unexpected(name, "block clause");
    TemplateNode* t = New<TemplateNode>(NodeType::Template, keyword.pos, keyword.line);
    t->name = StringValue(name);
    t->index = tree_->calls++;
    // Parsed before the switch to the new tree, so it can use the variables around the block; the
    // body starts with just $.
    t->pipe = Pipeline("block clause", Tok::RightDelim);

    auto outer = std::move(current_);
    Tree* outer_tree = tree_;
    auto outer_vars = vars_;
    // Saved because StartTree sets it to 0, and after the block the enclosing range must count
    // again.
    int outer_range = range_depth_;
    StartTree(t->name);
    Tok end;
    ListNode* body = ItemList(&end);
    if (end != Tok::End) Fail(keyword.line, "unexpected {{else}} in block clause");
    Expect(Tok::RightDelim, "end");
    tree_->root = body;
    AddTree(std::move(current_));
    current_ = std::move(outer);
    tree_ = outer_tree;
    vars_ = std::move(outer_vars);
    range_depth_ = outer_range;
    Unnest();
    return t;
  }

  // Reads up to and including end, which is either a closing delimiter or a right parenthesis.
  // context words the error messages and also steers Declarations.
  PipeNode* Pipeline(std::string_view context, Tok end) {
    const Token& first = PeekNonSpace();
    PipeNode* pipe = New<PipeNode>(NodeType::Pipe, first.pos, first.line);
    Declarations(pipe, context);
    while (true) {
      const Token& t = NextNonSpace();
      if (t.type == end) {
        if (pipe->cmds.empty()) Fail(t.line, fmt::format("missing value for {}", context));
        // From the second stage on, a command may not start with a constant or a dot; {{1 | 2}}
        // fails with stage 2, as stages are counted from one.
        for (std::size_t i = 1; i < pipe->cmds.size(); ++i) {
          switch (pipe->cmds[i]->args[0]->type) {
            case NodeType::Bool:
            case NodeType::Dot:
            case NodeType::Nil:
            case NodeType::Number:
            case NodeType::String:
              Fail(pipe->cmds[i]->line,
                   fmt::format("non executable command in pipeline stage {}", i + 1));
            default:
              break;
          }
        }
        return pipe;
      }
      switch (t.type) {
        case Tok::Bool:
        case Tok::Char:
        case Tok::Dot:
        case Tok::Field:
        case Tok::Identifier:
        case Tok::Number:
        case Tok::Nil:
        case Tok::RawString:
        case Tok::String:
        case Tok::Variable:
        case Tok::LeftParen:
          Backup();
          pipe->cmds.push_back(Command());
          break;
        default:
          Unexpected(t, context);
      }
    }
  }

  // Reads ahead for $v :=, $v = or, in a range, $i, $v :=. A variable that turns out to be an
  // ordinary operand sends the position back to mark, and nothing has been declared by then.
  void Declarations(PipeNode* pipe, std::string_view context) {
    std::size_t mark = i_;
    const Token& v = NextNonSpace();
    if (v.type != Tok::Variable) {
      i_ = mark;
      return;
    }
    const Token& op = NextNonSpace();
    if (op.type == Tok::Declare || op.type == Tok::Assign) {
      pipe->is_assign = op.type == Tok::Assign;
      pipe->decl.push_back(DeclaredVariable(v, pipe->is_assign));
      return;
    }
    if (op.type == Tok::Comma && context == "range") {
      const Token& v2 = NextNonSpace();
      if (v2.type != Tok::Variable) Fail(v2.line, "range can only initialize variables");
      const Token& op2 = NextNonSpace();
      if (op2.type != Tok::Declare && op2.type != Tok::Assign) Unexpected(op2, "range");
      pipe->is_assign = op2.type == Tok::Assign;
      // Both names are registered only once the operator is known, because = requires them to
      // exist already while := adds them.
      pipe->decl.push_back(DeclaredVariable(v, pipe->is_assign));
      pipe->decl.push_back(DeclaredVariable(v2, pipe->is_assign));
      return;
    }
    if (op.type == Tok::Comma) Fail(op.line, fmt::format("too many declarations in {}", context));
    i_ = mark;
  }

  VariableNode* DeclaredVariable(const Token& t, bool assign) {
    VariableNode* v = New<VariableNode>(NodeType::Variable, t.pos, t.line);
    v->idents.emplace_back(t.text);
    v->var = InternName(t.text);
    if (assign) {
      UseVariable(t, v->var);
    } else {
      // A repeated name is simply pushed again; lookups test for presence only, and Control cuts
      // the list back by length.
      vars_.push_back(v->var);
    }
    return v;
  }

  void UseVariable(const Token& t, std::uint32_t id) {
    for (std::uint32_t v : vars_)
      if (v == id) return;
    Fail(t.line, fmt::format("undefined variable \"{}\"", t.text));
  }

  // Operands must be separated by Space tokens: whatever follows an operand has to be a space, a
  // pipe or the end. A pipe is consumed, while the end token is put back because Pipeline checks
  // for it. Operand returns null when only trailing space was left, and the next token then ends
  // the loop.
  CommandNode* Command() {
    const Token& first = PeekNonSpace();
    CommandNode* cmd = New<CommandNode>(NodeType::Command, first.pos, first.line);
    while (true) {
      PeekNonSpace();
      if (Node* operand = Operand()) cmd->args.push_back(operand);
      const Token& t = Next();
      if (t.type == Tok::Space) continue;
      if (t.type == Tok::RightDelim || t.type == Tok::RightParen) {
        Backup();
      } else if (t.type != Tok::Pipe) {
        Unexpected(t, "operand");
      }
      break;
    }
    // Pipeline and Action read args[0] without a check and depend on this one.
    if (cmd->args.empty()) Fail(first.line, "empty command");
    return cmd;
  }

  // Field tokens count as part of the operand only when no Space lies between, so .A.B is one
  // FieldNode with two names while .A .B is two operands.
  Node* Operand() {
    Node* node = Term();
    if (!node || Peek().type != Tok::Field) return node;
    std::vector<std::string> fields;
    while (Peek().type == Tok::Field) fields.emplace_back(Next().text.substr(1));
    switch (node->type) {
      case NodeType::Field: {
        auto* f = static_cast<FieldNode*>(node);
        for (auto& name : fields) {
          // The id is taken first, because the move below may empty name.
          f->ids.push_back(InternName(name));
          f->idents.push_back(std::move(name));
        }
        return f;
      }
      case NodeType::Variable: {
        auto* v = static_cast<VariableNode*>(node);
        for (auto& name : fields) {
          // Here ids lacks the variable's own id, which is in var, so for $x.a idents has two
          // entries and ids one.
          v->ids.push_back(InternName(name));
          v->idents.push_back(std::move(name));
        }
        return v;
      }
      case NodeType::Bool:
      case NodeType::String:
      case NodeType::Number:
      case NodeType::Nil:
      case NodeType::Dot: {
        std::string quoted;
        Quote(NodeString(node), quoted);
        Fail(node->line, fmt::format("unexpected . after term {}", quoted));
      }
      default: {
        // Parenthesised pipelines and function names get here, as in (index .A 0).B, and are
        // wrapped in a node that holds the names.
        ChainNode* c = New<ChainNode>(NodeType::Chain, node->pos, node->line);
        c->node = node;
        for (auto& name : fields) {
          c->ids.push_back(InternName(name));
          c->idents.push_back(std::move(name));
        }
        return c;
      }
    }
  }

  // Returns null, with the token put back, when the next token can't start an operand; Command
  // then judges that token.
  Node* Term() {
    const Token& t = NextNonSpace();
    switch (t.type) {
      case Tok::Identifier: {
        Builtin fn;
        // An unknown function is an error already when parsing; names in the builtin table are the
        // only ones accepted.
        if (!LookupBuiltin(t.text, &fn))
          Fail(t.line, fmt::format("function \"{}\" not defined", t.text));
        IdentifierNode* n = New<IdentifierNode>(NodeType::Identifier, t.pos, t.line);
        n->name = t.text;
        n->fn = fn;
        return n;
      }
      case Tok::Dot:
        return New<Node>(NodeType::Dot, t.pos, t.line);
      case Tok::Nil:
        return New<Node>(NodeType::Nil, t.pos, t.line);
      case Tok::Variable: {
        VariableNode* v = New<VariableNode>(NodeType::Variable, t.pos, t.line);
        v->idents.emplace_back(t.text);
        v->var = InternName(t.text);
        UseVariable(t, v->var);
        return v;
      }
      case Tok::Field: {
        FieldNode* f = New<FieldNode>(NodeType::Field, t.pos, t.line);
        f->idents.emplace_back(t.text.substr(1));
        f->ids.push_back(InternName(f->idents.back()));
        return f;
      }
      case Tok::Bool: {
        BoolNode* b = New<BoolNode>(NodeType::Bool, t.pos, t.line);
        b->value = t.text == "true";
        return b;
      }
      case Tok::Char:
      case Tok::Number:
        return NumberLiteral(t);
      case Tok::LeftParen: {
        Nest(t.line);
        PipeNode* p = Pipeline("parenthesized pipeline", Tok::RightParen);
        Unnest();
        return p;
      }
      case Tok::String:
      case Tok::RawString: {
        StringNode* s = New<StringNode>(NodeType::String, t.pos, t.line);
        s->quoted = t.text;
        s->text = StringValue(t);
        return s;
      }
      default:
        Backup();
        return nullptr;
    }
  }

  // For String and RawString tokens, whose lexing ensures that both quotes are there to cut off.
  // Raw text is returned as it stands.
  std::string StringValue(const Token& t) {
    std::string_view inner = t.text.substr(1, t.text.size() - 2);
    if (t.type == Tok::RawString) return std::string(inner);
    std::string out;
    if (!Unescape(inner, '"', out)) Fail(t.line, fmt::format("malformed quoted string {}", t.text));
    return out;
  }

  NumberNode* NumberLiteral(const Token& t) {
    NumberNode* n = New<NumberNode>(NodeType::Number, t.pos, t.line);
    n->text = t.text;
    if (t.type == Tok::Char) {
      std::string s;
      std::uint32_t r = 0;
      std::string_view inner = t.text.substr(1, t.text.size() - 2);
      bool ok = Unescape(inner, '\'', s) && !s.empty();
      // A single byte is taken as it is, so '\xff' gives 255 though it isn't valid UTF-8. Longer
      // text must be exactly one sequence, so 'ab' fails: DecodeRune returns 1 and the size is 2.
      if (ok && s.size() == 1) {
        r = static_cast<unsigned char>(s[0]);
      } else if (ok) {
        ok = DecodeRune(s, &r) == s.size();
      }
      if (!ok) Fail(t.line, fmt::format("malformed character constant: {}", t.text));
      n->value = Value::Int(r);
      return n;
    }
    std::string_view text = t.text;
    // Hex has to be known first, because e is a digit there and an exponent elsewhere: 0x1e5 is
    // the integer 485 and 1e5 the float 100000. The prefix is searched for rather than tested at
    // the start, since a sign may come before it.
    bool hex = text.size() > 2 && (text.find("0x") != std::string_view::npos ||
                                   text.find("0X") != std::string_view::npos);
    bool floaty = hex ? text.find_first_of("pP.") != std::string_view::npos
                      : text.find_first_of(".eE") != std::string_view::npos;
    bool ok = floaty ? ParseFloat(text, &n->value) : ParseInteger(text, &n->value);
    if (!ok) Fail(t.line, fmt::format("illegal number syntax: \"{}\"", text));
    return n;
  }

  File& file_;
  Lexer lexer_;
  std::vector<Token> toks_;
  // Index of the next token; it can run past the end, where reads are clamped to the last token.
  std::size_t i_ = 0;
  // Owns the tree being built until AddTree takes it.
  std::unique_ptr<Tree> current_;
  Tree* tree_ = nullptr;
  std::vector<std::uint32_t> vars_;
  std::uint32_t root_scope_ = 0;
  int range_depth_ = 0;
  int depth_ = 0;
};

// *fn is written only when the name is found, so callers must test the result first.
bool LookupBuiltin(std::string_view name, Builtin* fn) {
  static const std::pair<std::string_view, Builtin> kFuncs[] = {
      {"and", Builtin::And},     {"or", Builtin::Or},         {"not", Builtin::Not},
      {"len", Builtin::Len},     {"index", Builtin::Index},   {"slice", Builtin::Slice},
      {"eq", Builtin::Eq},       {"ne", Builtin::Ne},         {"lt", Builtin::Lt},
      {"le", Builtin::Le},       {"gt", Builtin::Gt},         {"ge", Builtin::Ge},
      {"print", Builtin::Print}, {"printf", Builtin::Printf}, {"println", Builtin::Println},
      {"html", Builtin::HTML},   {"js", Builtin::JS},         {"urlquery", Builtin::URLQuery},
  };
  for (const auto& [n, f] : kFuncs) {
    if (n == name) {
      *fn = f;
      return true;
    }
  }
  return false;
}

// The enum value is used directly as an index, so the names must stay in the order of the Builtin
// enumerators, with one entry for each.
const char* BuiltinName(Builtin fn) {
  static const char* const kNames[] = {"and",   "or",     "not",     "len",  "index", "slice",
                                       "eq",    "ne",     "lt",      "le",   "gt",    "ge",
                                       "print", "printf", "println", "html", "js",    "urlquery"};
  return kNames[static_cast<int>(fn)];
}

namespace {

void PipeString(const PipeNode* p, std::string& out);

void ArgString(const Node* n, std::string& out) {
  if (n->type == NodeType::Pipe) {
    out.push_back('(');
    PipeString(static_cast<const PipeNode*>(n), out);
    out.push_back(')');
  } else {
    out.append(NodeString(n));
  }
}

void PipeString(const PipeNode* p, std::string& out) {
  for (std::size_t i = 0; i < p->decl.size(); ++i) {
    if (i > 0) out.append(", ");
    out.append(p->decl[i]->idents[0]);
  }
  if (!p->decl.empty()) out.append(p->is_assign ? " = " : " := ");
  for (std::size_t i = 0; i < p->cmds.size(); ++i) {
    if (i > 0) out.append(" | ");
    const CommandNode* c = p->cmds[i];
    for (std::size_t k = 0; k < c->args.size(); ++k) {
      if (k > 0) out.push_back(' ');
      ArgString(c->args[k], out);
    }
  }
}

void Dotted(const std::vector<std::string>& idents, std::size_t from, std::string& out) {
  for (std::size_t i = from; i < idents.size(); ++i) {
    out.push_back('.');
    out.append(idents[i]);
  }
}

}  // namespace

// Operand also uses this for its message about a field after a constant. Branches print just their
// opening tag, and a list gives an empty string.
std::string NodeString(const Node* n) {
  std::string out;
  switch (n->type) {
    case NodeType::Field:
      Dotted(static_cast<const FieldNode*>(n)->idents, 0, out);
      break;
    case NodeType::Variable: {
      const auto* v = static_cast<const VariableNode*>(n);
      out = v->idents[0];
      Dotted(v->idents, 1, out);
      break;
    }
    case NodeType::Chain: {
      const auto* c = static_cast<const ChainNode*>(n);
      ArgString(c->node, out);
      Dotted(c->idents, 0, out);
      break;
    }
    case NodeType::Dot:
      out = ".";
      break;
    case NodeType::Nil:
      out = "nil";
      break;
    case NodeType::Bool:
      out = static_cast<const BoolNode*>(n)->value ? "true" : "false";
      break;
    case NodeType::Number:
      out = static_cast<const NumberNode*>(n)->text;
      break;
    case NodeType::String:
      out = static_cast<const StringNode*>(n)->quoted;
      break;
    case NodeType::Identifier:
      out = static_cast<const IdentifierNode*>(n)->name;
      break;
    case NodeType::Pipe:
      PipeString(static_cast<const PipeNode*>(n), out);
      break;
    case NodeType::Command: {
      const auto* c = static_cast<const CommandNode*>(n);
      for (std::size_t k = 0; k < c->args.size(); ++k) {
        if (k > 0) out.push_back(' ');
        ArgString(c->args[k], out);
      }
      break;
    }
    case NodeType::Action:
      out = "{{";
      PipeString(static_cast<const ActionNode*>(n)->pipe, out);
      out.append("}}");
      break;
    case NodeType::If:
    case NodeType::Range:
    case NodeType::With: {
      const auto* b = static_cast<const BranchNode*>(n);
      out = n->type == NodeType::If ? "{{if " : n->type == NodeType::Range ? "{{range " : "{{with ";
      PipeString(b->pipe, out);
      out.append("}}");
      break;
    }
    case NodeType::Template: {
      const auto* t = static_cast<const TemplateNode*>(n);
      out = "{{template ";
      Quote(t->name, out);
      if (t->pipe) {
        out.push_back(' ');
        PipeString(t->pipe, out);
      }
      out.append("}}");
      break;
    }
    case NodeType::Break:
      out = "{{break}}";
      break;
    case NodeType::Continue:
      out = "{{continue}}";
      break;
    case NodeType::Text:
      Quote(static_cast<const TextNode*>(n)->text, out);
      break;
    case NodeType::List:
      break;
  }
  return out;
}

// The column counts bytes from zero after the last line break, so a node at the very start of a
// line has column 0. Without a line break before it, pos is the column.
std::string NodeLocation(const Tree& tree, const Node* n) {
  std::string_view text = std::string_view(tree.file->Text()).substr(0, n->pos);
  std::size_t nl = text.rfind('\n');
  std::size_t col = nl == std::string_view::npos ? n->pos : n->pos - (nl + 1);
  return fmt::format("{}:{}:{}", tree.file->Name(), n->line, col);
}

}  // namespace detail

// The File is created in its final place before parsing, because trees keep a pointer to it and
// tokens view its text. If parsing throws, the unfinished File is freed with the shared_ptr and
// the exception goes to the caller.
std::shared_ptr<const File> Parse(std::string name, std::string text) {
  auto file = std::make_shared<File>();
  detail::Parser::Init(*file, std::move(name), std::move(text));
  return file;
}

}  // namespace lib::tmpl
