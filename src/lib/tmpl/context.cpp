/*
 * Tracks which HTML, JavaScript, CSS or URL context a piece of template text leaves the output in.
 * Advance feeds text to OneStep until it is used up, and each step returns the next Context with
 * the bytes it consumed. OneStep handles markup itself, while ValueStep and ContentStep first find
 * where HTML ends a value or an element, then run the part before that through InnerStep. Since
 * text may stop anywhere before an action, half-read constructs have states or fields of their
 * own, which the next text resolves or rejects with ContextError. Join merges the contexts two
 * branches end in.
 */
#include "lib/tmpl/internal/context.h"

#include <fmt/format.h>

#include "lib/tmpl/internal/charref.h"
#include "lib/tmpl/internal/format.h"
#include "lib/unicode/unicode.h"

namespace lib::tmpl::detail {

namespace {

// Vertical tab is absent because HTML does not count it as space; NextJSCtx, which reads
// JavaScript, tests for it separately.
bool IsHTMLSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsTagNameChar(char c) {
  return IsLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == ':';
}
// '/' ends a name too, so "disabled/>" gives the name "disabled" and leaves the '/' to TagStep.
bool IsAttrNameEnd(char c) {
  return IsHTMLSpace(c) || c == '=' || c == '>' || c == '/';
}
// Bytes from 0x80 up belong to multi-byte UTF-8 characters and are all taken as identifier
// characters, so a non-ASCII name stays one word. The cast is needed because plain char may be
// signed.
bool IsJSIdentChar(char c) {
  return IsLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Returns s.size() when nothing but space is left; callers test for that before they read s[i].
std::size_t SkipSpace(std::string_view s, std::size_t i) {
  while (i < s.size() && IsHTMLSpace(s[i])) ++i;
  return i;
}

// At most 32 bytes go into a message, so a long script or attribute does not flood the error text.
std::string QuoteShort(std::string_view s) {
  std::string out;
  Quote(s.substr(0, 32), out);
  return out;
}

// Expects a lower-case name. The elements listed are those whose content is not ordinary markup;
// the rest map to None and continue as text.
Element ElementOf(std::string_view lower) {
  if (lower == "script") return Element::Script;
  if (lower == "style") return Element::Style;
  if (lower == "textarea") return Element::Textarea;
  if (lower == "title") return Element::Title;
  return Element::None;
}

// Must mirror ElementOf: ContentStep searches for this name to find the end tag. None has no name
// and gives an empty string.
std::string_view ElementName(Element e) {
  switch (e) {
    case Element::Script:
      return "script";
    case Element::Style:
      return "style";
    case Element::Textarea:
      return "textarea";
    case Element::Title:
      return "title";
    case Element::None:
      break;
  }
  return "";
}

// Where the content of an element begins, after its start tag's '>'.
Context ContentOf(Element e) {
  Context c;
  c.element = e;
  switch (e) {
    case Element::Script:
      c.state = State::JS;
      break;
    case Element::Style:
      c.state = State::CSS;
      break;
    case Element::Textarea:
    case Element::Title:
      c.state = State::RCDATA;
      break;
    case Element::None:
      c.state = State::Text;
      break;
  }
  return c;
}

// A step may consume nothing as long as it changes the context: TagName, for instance, turns into
// Tag without reading a byte. Advance treats zero bytes with an unchanged context as an internal
// error.
struct Step {
  Context c;
  std::size_t n;      // bytes consumed
  bool drop = false;  // the consumed bytes are not written
};

// Reads a tag name starting at i ("<" or "</" just before it).
Step TagNameFrom(std::string_view s, std::size_t i, bool end_tag) {
  std::size_t j = i;
  while (j < s.size() && IsTagNameChar(s[j])) ++j;
  Context c;
  // An end tag carries no element, so the '>' of "</script>" leads back to text, while the '>' of
  // "<SCRIPT>" leads to JS.
  c.element = end_tag ? Element::None : ElementOf(unicode::AsciiLowerCase(s.substr(i, j - i)));
  // With "<scr" at the end of the text the name may not be finished, so TagName is kept and
  // OneStep checks the next byte. With "<a " the space already ends the name and the state is Tag.
  c.state = j == s.size() ? State::TagName : State::Tag;
  return {c, j};
}

// Whether the text's end is the start of a comment or CDATA opener that is not complete yet.
bool EndsInOpener(std::string_view rest) {
  using namespace std::string_view_literals;
  // "<!", "<!-" and "<![CD" qualify. A lone '<' is shorter than two bytes and is left to TextLt; a
  // complete "<!--" has been handled by TextStep before this is asked.
  return rest.size() >= 2 && rest.size() < "<![CDATA["sv.size() &&
         ("<!--"sv.starts_with(rest) || "<![CDATA["sv.starts_with(rest));
}

// Looks for the first '<' that opens a tag or comment, or that might do so once more text arrives.
// The order of the checks matters: complete comment openers first, then incomplete ones, then a
// bare '<' at the end, after which s[i + 1] can be read.
Step TextStep(const Context& c, std::string_view s) {
  for (std::size_t k = 0;;) {
    std::size_t i = s.find('<', k);
    if (i == std::string_view::npos) return {c, s.size()};
    if (s.substr(i, 4) == "<!--") {
      // A step is written or dropped as a whole, so the text ahead of the comment is returned as
      // its own step. For "ab<!--" the first step keeps 2 bytes and the next one starts at the
      // opener and drops 4.
      if (i > 0) return {c, i};
      Context cmt;
      cmt.state = State::HTMLCmt;
      return {cmt, 4, true};
    }
    if (EndsInOpener(s.substr(i))) {
      Context bang;
      bang.state = State::TextLtBang;
      return {bang, s.size()};
    }
    if (i + 1 == s.size()) {
      Context lt;
      lt.state = State::TextLt;
      return {lt, s.size()};
    }
    std::size_t j = i + 1;
    bool end_tag = false;
    if (s[j] == '/') {
      if (j + 1 == s.size()) {
        Context lt;
        lt.state = State::TextLtSlash;
        return {lt, s.size()};
      }
      end_tag = true;
      ++j;
    }
    // A '<' or "</" without a letter after it is plain text, as in "1 <2". The search resumes at j
    // and not beyond it, so the second '<' of "<<b" is still found.
    if (!IsLetter(s[j])) {
      k = j;
      continue;
    }
    return TagNameFrom(s, j, end_tag);
  }
}

// Decides what a '<', "</" or unfinished "<!" at the end of the previous text has become. These
// states are reached when the next piece follows with no value between, for example across an if;
// Escaper::Action refuses to write a value there.
Step TextLtStep(const Context& c, std::string_view s) {
  Context text;
  if (c.state == State::TextLtBang) {
    // The earlier text may have ended in "<!", "<!-" or part of "<![CDATA[". One of these bytes
    // could complete the opener, whose beginning has already been written and can no longer be
    // dropped, so it is refused.
    if (s[0] == '-' || s[0] == '[' || IsLetter(s[0]))
      throw ContextError("a template action splits the \"<!\" of an HTML comment or CDATA section");
    return {text, 0};
  }
  if (c.state == State::TextLt) {
    if (s.substr(0, 3) == "!--")
      throw ContextError("a template action splits the \"<!--\" of an HTML comment");
    if (s[0] == '/') {
      // The '/' is the whole text, so the decision moves on to the following text by way of
      // TextLtSlash.
      if (s.size() == 1) {
        Context lt;
        lt.state = State::TextLtSlash;
        return {lt, 1};
      }
      if (IsLetter(s[1])) return TagNameFrom(s, 1, true);
      return {text, 1};
    }
    if (IsLetter(s[0])) return TagNameFrom(s, 0, false);
    return {text, 0};
  }
  // What remains is TextLtSlash: a letter starts an end tag's name, and anything else returns to
  // text without being consumed.
  if (IsLetter(s[0])) return TagNameFrom(s, 0, true);
  return {text, 0};
}

// Reads up to the end of one attribute name or the end of the tag. The element stays in the
// context throughout, because ContentOf needs it at the '>'.
Step TagStep(const Context& c, std::string_view s) {
  std::size_t i = SkipSpace(s, 0);
  if (i == s.size()) return {c, s.size()};
  if (s[i] == '>') return {ContentOf(c.element), i + 1};
  if (s[i] == '/') return {c, i + 1};
  std::size_t j = i;
  // Without this a leading '=' would give an empty name and no progress, since IsAttrNameEnd stops
  // at '='.
  if (s[j] == '=') ++j;  // a name may begin with '='
  for (; j < s.size() && !IsAttrNameEnd(s[j]); ++j) {
    // These characters usually mean that an earlier quote was not closed where intended, which
    // would put all later contexts out of place, so the template is refused.
    if (s[j] == '"' || s[j] == '\'' || s[j] == '<') {
      std::string ch;
      Quote(s.substr(j, 1), ch);
      throw ContextError(fmt::format("{} in attribute name: {}", ch, QuoteShort(s.substr(i))));
    }
  }
  Context next = c;
  next.attr = AttrKindOf(unicode::AsciiLowerCase(s.substr(i, j - i)));
  // A name that reaches the end of the text may be continued by the next one, so AttrName is kept
  // and OneStep insists on a delimiter there. The kind found so far then holds for the whole name.
  next.state = j == s.size() ? State::AttrName : State::AfterName;
  return {next, j};
}

// Space may stand between a name and its '=', so the attribute is not settled until a byte other
// than space is seen. In "a = b" the '=' leads to BeforeValue; in "a b" the 'b' is left unread for
// TagStep.
Step AfterNameStep(const Context& c, std::string_view s) {
  std::size_t i = SkipSpace(s, 0);
  if (i == s.size()) return {c, s.size()};
  Context next = c;
  if (s[i] == '=') {
    next.state = State::BeforeValue;
    return {next, i + 1};
  }
  // An attribute without a value; another one or the end of the tag follows.
  next.state = State::Tag;
  next.attr = AttrKind::None;
  return {next, i};
}

// The state of an attribute's value by its kind.
Context ValueOf(Context c, Delim delim) {
  // Each value starts afresh: its URL at the beginning, and its script where a '/' would open a
  // regexp. Otherwise the parts reached in an earlier value would leak into this one.
  c.delim = delim;
  c.url = URLPart::None;
  c.js = JSCtx::Regexp;
  switch (c.attr) {
    case AttrKind::URL:
      c.state = State::URL;
      break;
    case AttrKind::Script:
      c.state = State::JS;
      break;
    case AttrKind::Style:
      c.state = State::CSS;
      break;
    case AttrKind::None:
    case AttrKind::Srcset:
    case AttrKind::Markup:
      c.state = State::Attr;
      break;
  }
  return c;
}

Step BeforeValueStep(const Context& c, std::string_view s) {
  std::size_t i = SkipSpace(s, 0);
  if (i == s.size()) return {c, s.size()};
  if (s[i] == '"') return {ValueOf(c, Delim::Double), i + 1};
  if (s[i] == '\'') return {ValueOf(c, Delim::Single), i + 1};
  // The first byte of an unquoted value is part of it and stays unread. For "x=>" the value is
  // empty: ValueStep finds its end at once and hands the '>' to TagStep.
  return {ValueOf(c, Delim::Space), i};
}

// The next JavaScript context after code text: whether a '/' would start a regexp.
JSCtx NextJSCtx(std::string_view s, JSCtx preceding) {
  // Trailing space does not affect what a '/' means, so it is stripped first. The three-byte test
  // matches the UTF-8 forms of U+2028 and U+2029, which JavaScript treats as line terminators.
  while (!s.empty()) {
    char last = s.back();
    if (IsHTMLSpace(last) || last == '\v') {
      s.remove_suffix(1);
    } else if (s.size() >= 3 && static_cast<unsigned char>(s[s.size() - 3]) == 0xE2 &&
               static_cast<unsigned char>(s[s.size() - 2]) == 0x80 &&
               (static_cast<unsigned char>(last) == 0xA8 ||
                static_cast<unsigned char>(last) == 0xA9)) {
      s.remove_suffix(3);
    } else {
      break;
    }
  }
  // Text of nothing but space, or no text, keeps what was known: after "x" and then " ", a '/'
  // still divides.
  if (s.empty()) return preceding;
  char c = s.back();
  std::size_t n = s.size();
  switch (c) {
    case '+':
    case '-': {
      // "x++ / 2" divides, "x + /re/" does not: count the run of signs.
      std::size_t start = n - 1;
      while (start > 0 && s[start - 1] == c) --start;
      // For "x++" the run is 2 signs, even, so an operand has ended and DivOp follows. For "x +"
      // it is 1, odd, so an operand is still due and Regexp follows.
      return ((n - start) & 1) == 1 ? JSCtx::Regexp : JSCtx::DivOp;
    }
    case '.':
      // In "5." the dot ends a number, which can be divided; any other dot is not the end of a
      // value.
      if (n >= 2 && s[n - 2] >= '0' && s[n - 2] <= '9') return JSCtx::DivOp;
      return JSCtx::Regexp;
    case ',':
    case '<':
    case '>':
    case '=':
    case '*':
    case '%':
    case '&':
    case '|':
    case '^':
    case '?':
    case '!':
    case '~':
    case '(':
    case '[':
    case ':':
    case ';':
    case '{':
    case '}':
      return JSCtx::Regexp;
    default:
      break;
  }
  std::size_t j = n;
  while (j > 0 && IsJSIdentChar(s[j - 1])) --j;
  // Whole words are compared, so "return" precedes a regexp while "myreturn" is a value. After ')'
  // or ']' the word is empty, matches nothing and gives DivOp.
  std::string_view word = s.substr(j);
  static constexpr std::string_view kRegexpPreceders[] = {
      "break", "case",       "continue", "delete", "do",  "else",   "finally",
      "in",    "instanceof", "return",   "throw",  "try", "typeof", "void"};
  for (std::string_view k : kRegexpPreceders)
    if (word == k) return JSCtx::Regexp;
  return JSCtx::DivOp;
}

// Inside a ${...} substitution, braces are counted so that the '}' closing it is known.
constexpr std::uint8_t kMaxSubstitutions = 4;

// Consumes code up to and including the next character that can change the state. Braces are
// looked for inside a substitution alone, since elsewhere no '}' can close one.
Step JSStep(const Context& c, std::string_view s) {
  std::size_t i = s.find_first_of(c.substitutions > 0 ? "\"'`/{}" : "\"'`/");
  Context next = c;
  if (i == std::string_view::npos) {
    next.js = NextJSCtx(s, c.js);
    return {next, s.size()};
  }
  // The code before the special character decides how a '/' there is read; c.js serves when that
  // code is blank.
  next.js = NextJSCtx(s.substr(0, i), c.js);
  switch (s[i]) {
    case '"':
      next.state = State::JSDqStr;
      break;
    case '\'':
      next.state = State::JSSqStr;
      break;
    case '`':
      next.state = State::JSTmplLit;
      break;
    case '{':
      // The low byte of braces counts the current substitution and higher bytes hold the outer
      // ones. At 255 another increment would carry into the enclosing count.
      if ((next.braces & 0xFF) == 0xFF)
        throw ContextError("braces nested too deeply in a JS template literal");
      ++next.braces;
      next.js = JSCtx::Regexp;
      return {next, i + 1};
    case '}':
      next.js = JSCtx::Regexp;
      // In "${ {a:1} }" the inner '{' raises the count to 1 and the first '}' lowers it to 0, so
      // the second '}' closes the substitution. Shifting right by 8 brings back the enclosing
      // count.
      if ((next.braces & 0xFF) == 0) {
        // The end of the substitution: back in the literal's text.
        --next.substitutions;
        next.braces >>= 8;
        next.state = State::JSTmplLit;
      } else {
        --next.braces;
      }
      return {next, i + 1};
    default:  // '/'
      if (i + 1 < s.size() && s[i + 1] == '/') {
        next.state = State::JSLineCmt;
        return {next, i + 2};
      }
      if (i + 1 < s.size() && s[i + 1] == '*') {
        next.state = State::JSBlockCmt;
        return {next, i + 2};
      }
      // In "a / b" the text before the '/' gives DivOp, so it divides and an operand is due next,
      // hence Regexp. In "= /b/" it opens a regexp. Unknown comes from Join, when two branches
      // disagree, and the '/' cannot be read either way.
      if (next.js == JSCtx::Regexp) {
        next.state = State::JSRegexp;
      } else if (next.js == JSCtx::DivOp) {
        next.js = JSCtx::Regexp;
      } else {
        throw ContextError(
            fmt::format("'/' could start a division or regexp: {}", QuoteShort(s.substr(i))));
      }
      return {next, i + 1};
  }
  // js has no use inside a string or literal; resetting it to one value lets contexts that are
  // otherwise alike compare equal.
  next.js = JSCtx::Regexp;
  return {next, i + 1};
}

Context OpenSubstitution(Context c) {
  // Each level shifts braces by 8 bits and braces outside substitutions are not counted, so four
  // levels take at most four bytes of counts.
  if (c.substitutions == kMaxSubstitutions)
    throw ContextError("JS template literals nested too deeply");
  c.state = State::JS;
  c.js = JSCtx::Regexp;
  ++c.substitutions;
  // Makes a zero count for the new substitution; JSStep shifts it out again at the closing '}'.
  c.braces <<= 8;
  return c;
}

// Follows a string, template literal or regexp to its closing character, skipping escaped bytes.
// pending carries a trailing backslash or '$' into the next text, so "a$" followed by "{b" still
// opens a substitution.
Step JSDelimitedStep(const Context& from, std::string_view s) {
  char quote = from.state == State::JSDqStr ? '"' : from.state == State::JSSqStr ? '\'' : '`';
  Context c = from;
  c.pending = Pending::None;
  // This flag is local to one call, so a regexp charset must close within the same text. A '/'
  // inside "[/]" does not end the regexp.
  bool in_class = false;
  // The text before ended in a backslash, which escapes this text's first byte, or in a '$'.
  std::size_t i = from.pending == Pending::Backslash ? 1 : 0;
  if (from.pending == Pending::Dollar && s[0] == '{') return {OpenSubstitution(c), 1};
  for (; i < s.size(); ++i) {
    char ch = s[i];
    if (ch == '\\') {
      // Inside a charset the trailing backslash is not carried over: the loop ends and the
      // unfinished charset is refused below.
      if (i + 1 == s.size() && !in_class) {
        Context next = c;
        next.pending = Pending::Backslash;
        return {next, s.size()};
      }
      ++i;
      continue;
    }
    if (c.state == State::JSRegexp) {
      if (in_class) {
        if (ch == ']') in_class = false;
        continue;
      }
      if (ch == '[') {
        in_class = true;
        continue;
      }
      if (ch != '/') continue;
    } else {
      // This case returns when '$' is the last byte, which is what makes reading s[i + 1] in the
      // next condition valid.
      if (c.state == State::JSTmplLit && ch == '$' && i + 1 == s.size()) {
        Context next = c;
        next.pending = Pending::Dollar;
        return {next, s.size()};
      }
      if (c.state == State::JSTmplLit && ch == '$' && s[i + 1] == '{')
        return {OpenSubstitution(c), i + 2};
      if (ch != quote) continue;
    }
    Context next = c;
    next.state = State::JS;
    // A finished string, literal or regexp is a value, so a '/' after it divides.
    next.js = JSCtx::DivOp;
    return {next, i + 1};
  }
  if (in_class) throw ContextError("unfinished JS regexp charset: " + QuoteShort(s));
  return {c, s.size()};
}

// Shared by JS and CSS comments. With keep_end the terminator stays unread for the following
// state; without it the terminator is consumed along with the comment.
Step CommentStep(const Context& c, std::string_view s, std::string_view end, State after,
                 bool keep_end) {
  std::size_t i = s.find(end);
  if (i == std::string_view::npos) return {c, s.size()};
  Context next = c;
  next.state = after;
  return {next, keep_end ? i : i + end.size()};
}

// Ends before the line terminator, which is left for JSStep as ordinary space. Any of '\n', '\r',
// U+2028 and U+2029 ends the comment, so searching for one fixed string would not do.
Step JSLineCmtStep(const Context& c, std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    bool separator = static_cast<unsigned char>(s[i]) == 0xE2 && i + 2 < s.size() &&
                     static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                     (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
                      static_cast<unsigned char>(s[i + 2]) == 0xA9);
    if (s[i] == '\n' || s[i] == '\r' || separator) {
      Context next = c;
      next.state = State::JS;
      return {next, i};
    }
  }
  return {c, s.size()};
}

// What the text of a URL tells about the part the next value lands in.
URLPart AdvanceURL(URLPart part, std::string_view s) {
  if (part == URLPart::StartValue) {
    // The first delimiter after a leading value settles what that value was. A ':' would make it a
    // scheme and is refused; '/', '?' or '#' rule a scheme out. Text without any of them, such as
    // "abc", leaves the question open.
    std::size_t k = s.find_first_of(":/?#");
    if (k == std::string_view::npos) return part;
    if (s[k] == ':')
      throw ContextError(
          "a ':' follows a value at the start of a URL, so the value could make its scheme");
    part = URLPart::PreQuery;
  }
  // Tested before the other parts because a '?' or '#' settles the matter whatever came before,
  // even Unknown. From the start, "/a?b=" gives QueryOrFrag.
  if (s.find_first_of("?#") != std::string_view::npos) return URLPart::QueryOrFrag;
  // Leading space does not begin a URL, so the next value still counts as being at its start.
  if (part == URLPart::None && SkipSpace(s, 0) == s.size()) return part;
  if (s.find_first_of(":/") != std::string_view::npos) {
    // A ':' or '/' ends the stretch where a scheme could form: "https:" or "/img" gives PreQuery,
    // while "img" alone gives FirstSegment. A ':' completing a scheme after a value also lands
    // here; SchemeAfterValue reports that text separately.
    if (part == URLPart::None || part == URLPart::FirstSegment || part == URLPart::SegmentValue)
      return URLPart::PreQuery;
    return part;
  }
  return part == URLPart::None ? URLPart::FirstSegment : part;
}

Step URLStep(const Context& c, std::string_view s) {
  Context next = c;
  next.url = AdvanceURL(c.url, s);
  return {next, s.size()};
}

// Moves to the next quote, parenthesis or slash. Whatever opens a string or url() starts with a
// fresh URL part, as its text may be a URL of its own.
Step CSSStep(const Context& c, std::string_view s) {
  std::size_t i = s.find_first_of("(\"'/");
  if (i == std::string_view::npos) return {c, s.size()};
  Context next = c;
  next.url = URLPart::None;
  switch (s[i]) {
    case '(': {
      std::string_view before = s.substr(0, i);
      while (!before.empty() && IsHTMLSpace(before.back())) before.remove_suffix(1);
      // A '(' not preceded by "url" in any case is ordinary CSS and consumes just itself, so
      // quotes inside other functions are still noticed.
      if (before.size() < 3 || unicode::AsciiLowerCase(before.substr(before.size() - 3)) != "url")
        return {c, i + 1};
      // Space after the parenthesis is skipped to see whether the URL is quoted, since the quote
      // decides what will end it.
      std::size_t j = SkipSpace(s, i + 1);
      if (j < s.size() && s[j] == '"') {
        next.state = State::CSSDqURL;
        return {next, j + 1};
      }
      if (j < s.size() && s[j] == '\'') {
        next.state = State::CSSSqURL;
        return {next, j + 1};
      }
      next.state = State::CSSURL;
      return {next, j};
    }
    case '"':
      next.state = State::CSSDqStr;
      return {next, i + 1};
    case '\'':
      next.state = State::CSSSqStr;
      return {next, i + 1};
    default:  // '/'
      if (i + 1 < s.size() && s[i + 1] == '*') {
        next.state = State::CSSBlockCmt;
        return {next, i + 2};
      }
      if (i + 1 < s.size() && s[i + 1] == '/') {
        next.state = State::CSSLineCmt;
        return {next, i + 2};
      }
      return {c, i + 1};
  }
}

// CSS strings and url(...): they may hold URLs, so their URL part is followed too.
Step CSSDelimitedStep(const Context& c, std::string_view s) {
  // Finds the closing character first, so AdvanceURL sees nothing beyond it. An unquoted url ends
  // at ')' or at space; in the latter case the ')' is read later as plain CSS.
  std::size_t end = std::string_view::npos;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char ch = s[i];
    if (ch == '\\') {
      ++i;
      continue;
    }
    bool closes = (c.state == State::CSSDqStr || c.state == State::CSSDqURL) ? ch == '"'
                  : (c.state == State::CSSSqStr || c.state == State::CSSSqURL)
                      ? ch == '\''
                      : ch == ')' || IsHTMLSpace(ch);
    if (closes) {
      end = i;
      break;
    }
  }
  Context next = c;
  // This runs even if the string closes here and its result is then reset, because AdvanceURL can
  // throw for a ':' after a leading value.
  next.url = AdvanceURL(c.url, s.substr(0, end == std::string_view::npos ? s.size() : end));
  if (end == std::string_view::npos) return {next, s.size()};
  next.state = State::CSS;
  next.url = URLPart::None;
  return {next, end + 1};
}

// One step of the states that live inside an attribute value or an element's content, where
// the enclosing HTML has already been taken care of.
Step InnerStep(const Context& c, std::string_view s) {
  switch (c.state) {
    case State::Attr:
    case State::RCDATA:
      return {c, s.size()};
    case State::URL:
      return URLStep(c, s);
    case State::JS:
      return JSStep(c, s);
    case State::JSDqStr:
    case State::JSSqStr:
    case State::JSTmplLit:
    case State::JSRegexp:
      return JSDelimitedStep(c, s);
    case State::JSBlockCmt:
      return CommentStep(c, s, "*/", State::JS, false);
    case State::JSLineCmt:
      return JSLineCmtStep(c, s);
    case State::CSS:
      return CSSStep(c, s);
    case State::CSSDqStr:
    case State::CSSSqStr:
    case State::CSSDqURL:
    case State::CSSSqURL:
    case State::CSSURL:
      return CSSDelimitedStep(c, s);
    case State::CSSBlockCmt:
      return CommentStep(c, s, "*/", State::CSS, false);
    case State::CSSLineCmt:
      return CommentStep(c, s, "\n", State::CSS, true);
    default:
      return {c, s.size()};
  }
}

// Unlike Advance this loop has no check for progress, so each inner step must consume a byte or
// move to a state that does. A line comment that starts with its newline consumes none, but the
// CSS or JS state that follows reads it.
Context RunInner(Context c, std::string_view s) {
  while (!s.empty()) {
    Step st = InnerStep(c, s);
    c = st.c;
    s.remove_prefix(st.n);
  }
  return c;
}

// Whether the text ends in a character reference that more letters, digits or a ';' could
// still make longer or different.
bool EndsInOpenReference(std::string_view s) {
  // Walks back over letters and digits, then one '#', to look for '&'. "a&am" and "&#3" are open,
  // while "&amp;" is not, since its ';' stops the walk at once.
  std::size_t i = s.size();
  while (i > 0 && (IsLetter(s[i - 1]) || (s[i - 1] >= '0' && s[i - 1] <= '9'))) --i;
  if (i > 0 && s[i - 1] == '#') --i;
  return i > 0 && s[i - 1] == '&';
}

// An attribute value: its end, and the part before it run through the inner states. Values
// arrive HTML-encoded; what they mean to the script, style or URL inside is the text as the
// browser decodes it.
Step ValueStep(const Context& from, std::string_view s) {
  // With "&am" written and "p;" coming next, the browser would decode both as one reference,
  // though each text was decoded on its own. A byte that cannot continue the reference clears the
  // flag.
  if (from.open_ref && ContinuesReference(s[0]))
    throw ContextError("a template action splits a character reference");
  Context c = from;
  c.open_ref = false;
  std::size_t end;
  // The end is searched in the encoded text: an encoded quote belongs to the value and does not
  // close the attribute, even though the script inside sees it as a quote.
  if (c.delim == Delim::Double) {
    end = s.find('"');
  } else if (c.delim == Delim::Single) {
    end = s.find('\'');
  } else {
    end = s.find_first_of(" \t\n\f\r>");
    std::string_view value = s.substr(0, end == std::string_view::npos ? s.size() : end);
    // An unquoted value with one of these is refused, so "a=b=c" is an error rather than a guess
    // at where the value was meant to end.
    std::size_t bad = value.find_first_of("\"'<=`");
    if (bad != std::string_view::npos) {
      std::string ch;
      Quote(value.substr(bad, 1), ch);
      throw ContextError(fmt::format("{} in unquoted attr: {}", ch, QuoteShort(value)));
    }
  }
  std::string_view value = s.substr(0, end == std::string_view::npos ? s.size() : end);
  // Decoding happens after the value has been cut out, and consumed lengths come from the encoded
  // text. For "f(&quot;a" the inner steps see f("a and end in a double-quoted JS string.
  Context next = value.find('&') == std::string_view::npos ? RunInner(c, value)
                                                           : RunInner(c, DecodeAttribute(value));
  if (end == std::string_view::npos) {
    next.open_ref = EndsInOpenReference(value);
    return {next, s.size()};
  }
  // Closing the attribute discards any string, comment or substitution open inside it, and the
  // element alone is carried on. The byte that ends an unquoted value stays unread because it may
  // be the '>' of the tag.
  Context tag;
  tag.state = State::Tag;
  tag.element = c.element;
  return {tag, c.delim == Delim::Space ? end : end + 1};
}

// Finds "</name" (any case) that ends the element's content.
std::size_t FindEndTag(std::string_view s, std::string_view name) {
  // A name that merely begins with the element's name does not count: "</scripts>" is passed over.
  // A match at the very end of the text does count, and the TagName state then checks how the next
  // text goes on.
  for (std::size_t i = s.find("</"); i != std::string_view::npos; i = s.find("</", i + 1)) {
    if (s.size() - i - 2 < name.size()) continue;
    if (unicode::AsciiLowerCase(s.substr(i + 2, name.size())) != name) continue;
    std::size_t after = i + 2 + name.size();
    if (after == s.size() || IsHTMLSpace(s[after]) || s[after] == '/' || s[after] == '>') return i;
  }
  return std::string_view::npos;
}

// The end tag wins over whatever is open inside, even a JS string, as it does in a browser. The
// content before it is still run for the errors it may raise. The end tag is left unread for
// TextStep.
Step ContentStep(const Context& c, std::string_view s) {
  std::size_t end = FindEndTag(s, ElementName(c.element));
  Context next = RunInner(c, s.substr(0, end == std::string_view::npos ? s.size() : end));
  if (end == std::string_view::npos) return {next, s.size()};
  return {Context{}, end};
}

Step OneStep(const Context& c, std::string_view s) {
  switch (c.state) {
    case State::Text:
      return TextStep(c, s);
    case State::TextLt:
    case State::TextLtSlash:
    case State::TextLtBang:
      return TextLtStep(c, s);
    case State::TagName:
      // The previous text ended within the name, and one more name character would make it another
      // tag, whose element was not considered. Otherwise Tag takes over with the same element and
      // nothing consumed.
      if (IsTagNameChar(s[0])) throw ContextError("a template action splits a tag name");
      return {
          Context{State::Tag, Delim::None, URLPart::None, JSCtx::Regexp, AttrKind::None, c.element},
          0};
    case State::Tag:
      return TagStep(c, s);
    case State::AttrName: {
      // Same rule for attributes: "hr" followed by "ef=" would have its kind judged from "hr"
      // alone.
      if (!IsAttrNameEnd(s[0])) throw ContextError("a template action splits an attribute name");
      Context next = c;
      next.state = State::AfterName;
      return {next, 0};
    }
    case State::AfterName:
      return AfterNameStep(c, s);
    case State::BeforeValue:
      return BeforeValueStep(c, s);
    case State::HTMLCmt: {
      std::size_t i = s.find("-->");
      // Comment bytes are dropped, including the closing "-->", and a default Context follows.
      if (i == std::string_view::npos) return {c, s.size(), true};
      return {Context{}, i + 3, true};
    }
    case State::Dead:
      return {c, s.size()};
    default:
      // The remaining states exist both in attributes and in element content; delim tells which
      // HTML rule ends them.
      if (c.delim != Delim::None) return ValueStep(c, s);
      return ContentStep(c, s);
  }
}

const char* StateName(State s) {
  switch (s) {
    case State::Text:
      return "text";
    case State::TextLt:
      return "after '<'";
    case State::TextLtSlash:
      return "after '</'";
    case State::TextLtBang:
      return "after '<!'";
    case State::TagName:
      return "tag name";
    case State::Tag:
      return "tag";
    case State::AttrName:
      return "attribute name";
    case State::AfterName:
      return "after attribute name";
    case State::BeforeValue:
      return "before attribute value";
    case State::HTMLCmt:
      return "HTML comment";
    case State::RCDATA:
      return "RCDATA";
    case State::Attr:
      return "attribute value";
    case State::URL:
      return "URL";
    case State::JS:
      return "JS";
    case State::JSDqStr:
      return "JS double-quoted string";
    case State::JSSqStr:
      return "JS single-quoted string";
    case State::JSTmplLit:
      return "JS template literal";
    case State::JSRegexp:
      return "JS regexp";
    case State::JSBlockCmt:
      return "JS block comment";
    case State::JSLineCmt:
      return "JS line comment";
    case State::CSS:
      return "CSS";
    case State::CSSDqStr:
      return "CSS double-quoted string";
    case State::CSSSqStr:
      return "CSS single-quoted string";
    case State::CSSDqURL:
      return "CSS double-quoted url";
    case State::CSSSqURL:
      return "CSS single-quoted url";
    case State::CSSURL:
      return "CSS url";
    case State::CSSBlockCmt:
      return "CSS block comment";
    case State::CSSLineCmt:
      return "CSS line comment";
    case State::Dead:
      return "unreachable";
  }
  return "?";
}

// Compares two contexts as packed by Key(), ignoring the bits in mask.
bool Differ(const Context& a, const Context& b, std::uint64_t mask) {
  return (a.Key() & ~mask) != (b.Key() & ~mask);
}

}  // namespace

// Classifies a lower-case attribute name by what its value means to the browser. Prefixes are
// removed first: "data-href" and "xlink:href" are both judged as "href", and "xmlns:x" is a URL by
// its prefix.
AttrKind AttrKindOf(std::string_view name) {
  if (name.substr(0, 5) == "data-") name.remove_prefix(5);
  if (std::size_t colon = name.find(':'); colon != std::string_view::npos) {
    if (name.substr(0, colon) == "xmlns") return AttrKind::URL;
    name.remove_prefix(colon + 1);
  }
  if (name.substr(0, 2) == "on") return AttrKind::Script;
  if (name == "style") return AttrKind::Style;
  // srcdoc and srcset must be settled before the search for "src" further down, which would class
  // them as plain URLs.
  if (name == "srcdoc") return AttrKind::Markup;
  if (name.ends_with("srcset")) return AttrKind::Srcset;
  static constexpr std::string_view kURL[] = {
      "action", "archive",    "background", "cite", "classid",  "codebase",
      "data",   "formaction", "href",       "icon", "longdesc", "manifest",
      "ping",   "poster",     "profile",    "src",  "usemap",   "xmlns"};
  for (std::string_view u : kURL)
    if (name == u) return AttrKind::URL;
  // Names that speak of URLs hold URLs.
  if (name.find("src") != std::string_view::npos || name.find("uri") != std::string_view::npos ||
      name.find("url") != std::string_view::npos)
    return AttrKind::URL;
  return AttrKind::None;
}

// Returns the text between a value in a URL's first segment and a following ':', since together
// they may form a scheme. c is the context before the text. After "java{{.}}", the text "ript:x"
// gives "ript"; "ript/x:y" gives nothing because the '/' comes first.
std::optional<std::string> SchemeAfterValue(const Context& c, std::string_view text) {
  bool in_css = c.state == State::CSSDqStr || c.state == State::CSSSqStr ||
                c.state == State::CSSDqURL || c.state == State::CSSSqURL ||
                c.state == State::CSSURL;
  if (c.url != URLPart::SegmentValue || (c.state != State::URL && !in_css)) return std::nullopt;
  std::string url(text);
  if (c.delim != Delim::None) {
    // The search must not run past the attribute's end, and the part inside is decoded so that an
    // encoded ':' is seen as well.
    std::size_t end = c.delim == Delim::Double   ? text.find('"')
                      : c.delim == Delim::Single ? text.find('\'')
                                                 : text.find_first_of(" \t\n\f\r>");
    url = DecodeAttribute(text.substr(0, end));
  }
  // In CSS a quote, parenthesis or space also ends the URL, so a ':' after it belongs to something
  // else.
  std::size_t k = url.find_first_of(in_css ? ":/?#\"') \t\n\f\r" : ":/?#");
  if (k == std::string::npos || url[k] != ':') return std::nullopt;
  url.resize(k);
  return url;
}

Context Advance(Context c, std::string_view text, std::string* rewritten, bool* changed,
                std::size_t* offset) {
  // Runs a whole text and returns the context after it. offset holds the start of the step being
  // run, so that it is still there for the caller when a step throws. rewritten is filled in if
  // something was dropped; otherwise the text stands as it is.
  std::string_view s = text;
  std::size_t kept = 0;  // bytes of text that went out unchanged before the first drop
  bool dropped = false;
  while (!s.empty()) {
    *offset = text.size() - s.size();
    Step st = OneStep(c, s);
    if (st.n == 0 && st.c == c) throw ContextError("internal: the escaper made no progress");
    if (st.drop) {
      // The copy begins at the first drop. For "a<!--b-->c" kept is 1, so rewritten starts as "a";
      // the next step drops "b-->", and the last appends "c", giving "ac".
      if (!dropped) rewritten->assign(text.substr(0, kept));
      dropped = true;
    } else if (dropped) {
      rewritten->append(s.substr(0, st.n));
    } else {
      kept += st.n;
    }
    c = st.c;
    s.remove_prefix(st.n);
  }
  *changed = dropped;
  return c;
}

// Finds one context that is valid after either branch, or returns false and leaves joined
// untouched. Both inputs are copied first, so joined may point at one of them, as it does in
// Escaper::Branch.
bool Join(const Context& x, const Context& y, Context* joined) {
  // A character reference one branch left open stays open for what follows either.
  Context a = x, b = y;
  a.open_ref = b.open_ref = x.open_ref || y.open_ref;
  if (a == b) {
    *joined = a;
    return true;
  }
  // A branch that left by break or continue writes nothing further here, so the other one decides.
  if (a.state == State::Dead) {
    *joined = b;
    return true;
  }
  if (b.state == State::Dead) {
    *joined = a;
    return true;
  }
  // These masks select the URL part and the JS context within Key() and must follow its layout.
  constexpr std::uint64_t kURLMask = 0xFu << 12;
  constexpr std::uint64_t kJSMask = 0xFu << 16;
  if (!Differ(a, b, kURLMask)) {
    *joined = a;
    auto in_segment = [](URLPart p) {
      return p == URLPart::FirstSegment || p == URLPart::SegmentValue;
    };
    // One branch may have added a value to the first segment, so the stricter assumption holds for
    // both: a later ':' could complete a scheme that includes a value.
    if (in_segment(a.url) && in_segment(b.url)) {
      joined->url = URLPart::SegmentValue;
      return true;
    }
    // An empty branch against one that wrote a value at the start becomes StartValue. Other pairs,
    // such as None with PreQuery, become Unknown: a value is then refused, but a following "?q="
    // resolves it to QueryOrFrag.
    bool start = (a.url == URLPart::None || a.url == URLPart::StartValue) &&
                 (b.url == URLPart::None || b.url == URLPart::StartValue);
    joined->url = start ? URLPart::StartValue : URLPart::Unknown;
    return true;
  }
  if (!Differ(a, b, kJSMask)) {
    *joined = a;
    // Unknown matters if a '/' comes next; further code, such as "; x", settles the context again
    // in NextJSCtx.
    joined->js = JSCtx::Unknown;
    return true;
  }
  // Different elements lead to different content after the '>', so no single context can stand for
  // both.
  if (a.element != b.element) return false;
  auto is = [&](State x, State y) {
    return (a.state == x && b.state == y) || (a.state == y && b.state == x);
  };
  if (is(State::TagName, State::Tag)) {
    // <tr{{if .X}} class="on"{{end}}>: what follows must end the tag name in both.
    *joined = a.state == State::TagName ? a : b;
    return true;
  }
  const Context& other_a = a.state == State::Tag ? b : a;
  if (is(State::Tag, State::AfterName) || is(State::Tag, State::AttrName)) {
    // One branch ends between attributes, the other after a name that may take a value or
    // go on: the more demanding one holds.
    *joined = other_a;
    return true;
  }
  if (is(State::AfterName, State::AttrName) && a.attr == b.attr) {
    *joined = a.state == State::AttrName ? a : b;
    return true;
  }
  // <p title={{if .C}}{{.}}{{end}}: one branch wrote an unquoted value, the other nothing yet.
  if (a.state == State::BeforeValue && b.delim == Delim::Space) return Join(Nudge(a), b, joined);
  if (b.state == State::BeforeValue && a.delim == Delim::Space) return Join(a, Nudge(b), joined);
  return false;
}

// Gives the context in which a value written at this point would sit: a new attribute name of
// unknown kind, or an unquoted attribute value. Contexts already inside something are returned
// unchanged.
Context Nudge(Context c) {
  switch (c.state) {
    case State::Tag:
    case State::AfterName:
      c.state = State::AttrName;
      c.attr = AttrKind::None;
      return c;
    case State::BeforeValue:
      return ValueOf(c, Delim::Space);
    default:
      return c;
  }
}

// Builds the wording used in error messages. Details appear where they bear on the state: the URL
// part for states that may hold a URL, and the JS context for plain JS, where Regexp, the starting
// value, is left out.
std::string Describe(const Context& c) {
  std::string out = "{";
  out.append(StateName(c.state));
  switch (c.delim) {
    case Delim::Double:
      out.append(", in a double-quoted attribute");
      break;
    case Delim::Single:
      out.append(", in a single-quoted attribute");
      break;
    case Delim::Space:
      out.append(", in an unquoted attribute");
      break;
    case Delim::None:
      break;
  }
  bool urlish = c.state == State::URL || c.state == State::CSSDqStr || c.state == State::CSSSqStr ||
                c.state == State::CSSDqURL || c.state == State::CSSSqURL ||
                c.state == State::CSSURL;
  if (urlish) {
    switch (c.url) {
      case URLPart::None:
        out.append(", at its start");
        break;
      case URLPart::StartValue:
        out.append(", after a value at its start");
        break;
      case URLPart::FirstSegment:
        out.append(", in its first segment");
        break;
      case URLPart::SegmentValue:
        out.append(", in its first segment, after a value");
        break;
      case URLPart::PreQuery:
        out.append(", in its path");
        break;
      case URLPart::QueryOrFrag:
        out.append(", in its query or fragment");
        break;
      case URLPart::Unknown:
        out.append(", in an ambiguous part");
        break;
    }
  }
  if (c.state == State::JS) {
    switch (c.js) {
      case JSCtx::Regexp:
        break;
      case JSCtx::DivOp:
        out.append(", after a value");
        break;
      case JSCtx::Unknown:
        out.append(", after a value or not");
        break;
    }
  }
  if (c.pending == Pending::Backslash) out.append(", after a backslash");
  if (c.pending == Pending::Dollar) out.append(", after a '$'");
  if (c.open_ref) out.append(", after an unfinished character reference");
  if (c.substitutions > 0) out.append(", in a ${...} substitution");
  if (c.element != Element::None) {
    out.append(", in <");
    out.append(ElementName(c.element));
    out.push_back('>');
  }
  out.push_back('}');
  return out;
}

}  // namespace lib::tmpl::detail
