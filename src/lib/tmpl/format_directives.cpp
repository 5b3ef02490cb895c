// printf: the directives of a format, each applied to its argument.
#include <cmath>

#include <fmt/format.h>

#include "lib/tmpl/internal/format.h"
#include "lib/unicode/unicode.h"

namespace lib::tmpl::detail {

namespace {

// Turns a printf format and its arguments into text appended to the caller's string. A reader
// walks the format once, copying literal text and parsing each directive into a small struct of
// flags, width, precision and verb. It hands that struct and the next argument to a dispatcher,
// which picks a formatter by the value's kind. The formatters build a body and mostly finish in
// one shared padding step, while composites send their elements back through the dispatcher.
// Mistakes in the format or its arguments throw nothing here: they are written into the output as
// "%!" markers.
std::size_t CountRunes(std::string_view s) {
  std::size_t runes = 0;
  for (std::size_t i = 0; i < s.size(); ++runes) {
    std::size_t n = RuneLength(s, i);
    // A length of 0 still advances by one byte, so malformed text cannot stall the loop and each
    // bad byte counts as one character.
    i += n == 0 ? 1 : n;
  }
  return runes;
}

// One directive of a printf format.
struct Directive {
  // For width and prec, -1 means "not given"; it has to differ from 0, since a precision of 0
  // changes the result.
  bool minus = false, plus = false, sharp = false, space = false, zero = false;
  int width = -1;
  int prec = -1;
  char verb = 'v';
};

// Width is counted in characters, not bytes, and a body already that wide is written whole, never
// cut. The minus flag wins over zero, and zeros are used only when the caller says the body is
// numeric.
void Pad(const Directive& d, std::string_view body, std::string& out, bool numeric) {
  std::size_t runes = CountRunes(body);
  std::size_t width = d.width < 0 ? 0 : static_cast<std::size_t>(d.width);
  if (runes >= width) {
    out.append(body);
    return;
  }
  std::size_t fill = width - runes;
  if (d.minus) {
    out.append(body);
    out.append(fill, ' ');
  } else if (d.zero && numeric) {
    // Zeros go between the sign and the digits: "%05d" of -42 has a body of 3 characters and a
    // fill of 2, giving "-0042".
    std::size_t sign = !body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ');
    out.append(body.substr(0, sign));
    out.append(fill, '0');
    out.append(body.substr(sign));
  } else {
    out.append(fill, ' ');
    out.append(body);
  }
}

// Writes the verb with the value's type and printed form, or just "<nil>" when the nil carries no
// record type to name.
void BadVerb(const Directive& d, const Value& v, std::string& out) {
  out.append("%!");
  out.push_back(d.verb);
  out.push_back('(');
  if (v.IsNil() && !v.RecordOf()) {
    out.append("<nil>");
  } else {
    out.append(TypeName(v));
    out.push_back('=');
    PrintValue(v, out);
  }
  out.push_back(')');
}

// Takes sign and magnitude apart, so the whole unsigned 64-bit range and the lowest signed value
// go through the same digit loop.
void FormatInteger(const Directive& d, bool negative, std::uint64_t mag, std::string& out) {
  std::string body;
  if (negative) {
    body.push_back('-');
  } else if (d.plus) {
    body.push_back('+');
  } else if (d.space) {
    body.push_back(' ');
  }
  int base = 10;
  const char* digits = kLowerHex;
  switch (d.verb) {
    case 'x':
      base = 16;
      break;
    case 'X':
      base = 16;
      digits = kUpperHex;
      break;
    case 'o':
    case 'O':
      base = 8;
      break;
    case 'b':
      base = 2;
      break;
    default:
      break;
  }
  if (d.sharp || d.verb == 'O') {
    if (base == 16) body.append(d.verb == 'X' ? "0X" : "0x");
    if (base == 8) body.append(d.verb == 'O' ? "0o" : "0");
    if (base == 2) body.append("0b");
  }
  // Base 2 needs the most digits, 64 for a 64-bit magnitude, so the buffer cannot overrun.
  char buf[72];
  int n = 0;
  // Digits come out lowest first and are read back in reverse below. The do-while makes 0 yield
  // one digit.
  do {
    buf[n++] = digits[mag % static_cast<unsigned>(base)];
    mag /= static_cast<unsigned>(base);
  } while (mag != 0);
  // Precision is a minimum digit count: with "%.5d", 42 has n = 2, so three zeros go in and the
  // result is "00042".
  for (int k = n; k < d.prec; ++k) body.push_back('0');
  // A zero with an explicit precision of 0 prints no digits at all.
  if (!(d.prec == 0 && n == 1 && buf[0] == '0'))
    while (n > 0) body.push_back(buf[--n]);
  // An explicit precision switches zero padding off, so "%08.3d" of 7 is "007" after five spaces.
  Pad(d, body, out, d.prec < 0);
}

void FormatFloatVerb(const Directive& d, double f, std::string& out) {
  std::string body;
  // fmt writes the minus itself, so a sign is added only where none will come; negative zero has
  // its sign bit set and is left to fmt.
  if (!std::signbit(f) || std::isnan(f)) {
    if (d.plus)
      body.push_back('+');
    else if (d.space)
      body.push_back(' ');
  }
  if (std::isnan(f) || std::isinf(f)) {
    // The sign collected above is dropped for NaN and infinities; only a NaN with the plus flag
    // gets it back. The final false makes the zero flag pad these with spaces.
    body.clear();
    if (std::isnan(f) && d.plus) body.push_back('+');
    FormatFloat(f, body);
    Pad(d, body, out, false);
    return;
  }
  switch (d.verb) {
    case 'e':
    case 'E':
      // The format string is chosen at run time, so it needs fmt::runtime to get past fmt's
      // compile-time check. The inner braces take the precision, 6 when none is given.
      body.append(fmt::format(fmt::runtime(d.verb == 'e' ? "{:.{}e}" : "{:.{}E}"), f,
                              d.prec < 0 ? 6 : d.prec));
      break;
    case 'f':
    case 'F':
      body.append(fmt::format("{:.{}f}", f, d.prec < 0 ? 6 : d.prec));
      break;
    default:  // g, G, v
      if (d.prec < 0) {
        FormatFloat(f, body);
      } else {
        // For this form a precision of 0 is treated as 1 significant digit.
        body.append(fmt::format(fmt::runtime(d.verb == 'G' ? "{:.{}G}" : "{:.{}g}"), f,
                                d.prec == 0 ? 1 : d.prec));
      }
  }
  Pad(d, body, out, true);
}

void QuoteRune(std::int64_t r, std::string& out) {
  out.push_back('\'');
  // The quote and the backslash are tested before the printable range, which includes both and
  // would write them unescaped.
  if (r == '\'') {
    out.append("\\'");
  } else if (r == '\\') {
    out.append("\\\\");
  } else if (r >= 0x20 && r < 0x7F) {
    out.push_back(static_cast<char>(r));
  } else if (r == '\n') {
    out.append("\\n");
  } else if (r == '\t') {
    out.append("\\t");
  } else if (r == '\r') {
    out.append("\\r");
  } else if (r < 0x80 && r >= 0) {
    // The remaining ASCII control characters, 0x7F among them, become two hex digits: 1 gives
    // \x01.
    out.append(fmt::format("\\x{:02x}", r));
  } else if (r <= 0x10FFFF && r >= 0 && !(r >= 0xD800 && r <= 0xDFFF)) {
    // Surrogates are not characters and have no UTF-8 form, so they join negative and too large
    // numbers in the escape below.
    unicode::Append(out, static_cast<char32_t>(r));
  } else {
    out.append("\\ufffd");
  }
  out.push_back('\'');
}

void AppendRune(std::int64_t r, std::string& out) {
  // The range is checked before the cast, which would otherwise turn a negative number into a huge
  // code point.
  if (r < 0 || r > 0x10FFFF) r = 0xFFFD;
  unicode::Append(out, static_cast<char32_t>(r));
}

// Declared ahead because it and FormatComposite call each other for nested values.
void FormatOne(const Directive& d, const Value& v, std::string& out, int depth);

void FormatComposite(const Directive& d, const Value& v, std::string& out, int depth) {
  // The same directive goes to each element, so a width pads elements one by one and not the
  // composite as a whole.
  auto element = [&](const Value& e, int at) { FormatOne(d, e, out, at); };
  PrintComposite(v, out, depth, d.plus, element);
}

// The verbs a composite takes: each applies to its elements.
bool CompositeVerb(char verb) {
  return std::string_view("vsdqxXtobefgc").find(verb) != std::string_view::npos;
}

void FormatIntegerValue(const Directive& d, const Value& v, std::string& out) {
  bool neg = v.kind() == Kind::Int && v.AsInt() < 0;
  // Negating in unsigned arithmetic avoids signed overflow: the lowest int64 gives
  // 9223372036854775808.
  std::uint64_t mag = v.kind() == Kind::Uint ? v.AsUint()
                      : neg                  ? 0 - static_cast<std::uint64_t>(v.AsInt())
                                             : static_cast<std::uint64_t>(v.AsInt());
  // %c and %q take the number as a character; an unsigned one beyond any is cut to 31 bits.
  auto rune = [&] {
    return v.kind() == Kind::Int ? v.AsInt() : static_cast<std::int64_t>(mag & 0x7FFFFFFF);
  };
  std::string body;
  switch (d.verb) {
    case 'v':
    case 'd':
    case 'x':
    case 'X':
    case 'o':
    case 'O':
    case 'b': {
      Directive s = d;
      if (s.verb == 'v') s.verb = 'd';
      FormatInteger(s, neg, mag, out);
      return;
    }
    case 'c':
      AppendRune(rune(), body);
      break;
    case 'q':
      QuoteRune(rune(), body);
      break;
    case 'U':
      body = fmt::format("U+{:04X}", mag);
      break;
    default:
      BadVerb(d, v, out);
      return;
  }
  Pad(d, body, out, false);
}

void FormatFloatValue(const Directive& d, const Value& v, std::string& out) {
  if (std::string_view("vgGeEfF").find(d.verb) == std::string_view::npos) {
    BadVerb(d, v, out);
    return;
  }
  FormatFloatVerb(d, v.AsFloat(), out);
}

// At most `runes` characters of s (a byte that is not UTF-8 counting as one).
std::string_view FirstRunes(std::string_view s, int runes) {
  // Precision cuts between characters, never inside one: two characters of "héllo" are the three
  // bytes of "hé".
  std::size_t i = 0;
  for (int r = 0; r < runes && i < s.size(); ++r) {
    std::size_t n = RuneLength(s, i);
    i += n == 0 ? 1 : n;
  }
  return s.substr(0, i);
}

// Texts, URLs and times (as their default text).
void FormatTextValue(const Directive& d, const Value& v, std::string& out) {
  // Declared outside the branch because s is a view into it and is still read in the switch.
  std::string time_text;
  std::string_view s;
  if (v.kind() == Kind::Time) {
    FormatTime(v.AsTime(), time_text);
    s = time_text;
  } else {
    s = v.AsText();
  }
  std::string body;
  switch (d.verb) {
    case 'v':
    case 's':
      Pad(d, d.prec >= 0 ? FirstRunes(s, d.prec) : s, out, false);
      return;
    case 'q':
      Quote(s, body);
      Pad(d, body, out, false);
      return;
    case 'x':
    case 'X': {
      // A time has no hex form and leaves the switch for BadVerb.
      if (v.kind() == Kind::Time) break;
      const char* digits = d.verb == 'x' ? kLowerHex : kUpperHex;
      for (std::size_t i = 0; i < s.size(); ++i) {
        // Hex works byte by byte, and the space flag separates the bytes: "% x" of "hi" is "68
        // 69".
        if (d.space && i > 0) body.push_back(' ');
        unsigned char c = static_cast<unsigned char>(s[i]);
        body.push_back(digits[c >> 4]);
        body.push_back(digits[c & 15]);
      }
      Pad(d, body, out, false);
      return;
    }
    default:
      break;
  }
  BadVerb(d, v, out);
}

// Chooses by kind first and verb second, so one verb can be valid for one argument and a bad verb
// for the next. The depth matters only to composites.
void FormatOne(const Directive& d, const Value& v, std::string& out, int depth) {
  switch (v.kind()) {
    case Kind::List:
    case Kind::Map:
    case Kind::Record:
      if (CompositeVerb(d.verb)) {
        FormatComposite(d, v, out, depth);
      } else {
        BadVerb(d, v, out);
      }
      return;
    case Kind::Nil:
      if (d.verb == 'v' || d.verb == 's') {
        Pad(d, "<nil>", out, false);
      } else {
        BadVerb(d, v, out);
      }
      return;
    case Kind::Bool:
      if (d.verb == 'v' || d.verb == 't') {
        Pad(d, v.AsBool() ? "true" : "false", out, false);
      } else {
        BadVerb(d, v, out);
      }
      return;
    case Kind::Int:
    case Kind::Uint:
      FormatIntegerValue(d, v, out);
      return;
    case Kind::Float:
      FormatFloatValue(d, v, out);
      return;
    case Kind::String:
    case Kind::URL:
    case Kind::Time:
      FormatTextValue(d, v, out);
      return;
  }
}

// Reading a format: the directives one after the other, and the arguments they take (the
// values and the * widths and precisions) in order.
class FormatReader {
 public:
  // The reader keeps views and a reference and copies nothing, so the format, arguments and output
  // must outlive it.
  FormatReader(std::string_view format, std::span<const Value> args, std::string& out)
      : format_(format), args_(args), out_(out) {}

  void Run() {
    while (i_ < format_.size()) {
      std::size_t pct = format_.find('%', i_);
      if (pct == std::string_view::npos) {
        out_.append(format_.substr(i_));
        break;
      }
      out_.append(format_.substr(i_, pct - i_));
      i_ = pct + 1;
      if (!OneDirective()) break;
    }
    // This runs even when the format broke off inside a directive, so leftover arguments are still
    // reported.
    if (arg_ < args_.size()) Extra();
  }

 private:
  // One directive after its '%'; false when the format ends inside it.
  bool OneDirective() {
    Directive d;
    // The order follows the syntax, each step consuming its own characters. A '*' takes its
    // argument before the value does: "%*d" with 5 and 42 reads 5 as the width and prints 42 after
    // three spaces.
    Flags(d);
    Width(d);
    Precision(d);
    if (i_ >= format_.size()) {
      out_.append("%!(NOVERB)");
      return false;
    }
    d.verb = format_[i_];
    // i_ still points at the verb here, because UnknownWideVerb measures the whole character from
    // its first byte.
    if (static_cast<unsigned char>(d.verb) >= 0x80) {
      UnknownWideVerb();
      return true;
    }
    ++i_;
    // A literal percent takes no value argument.
    if (d.verb == '%') {
      out_.push_back('%');
    } else if (arg_ >= args_.size()) {
      out_.append("%!");
      out_.push_back(d.verb);
      out_.append("(MISSING)");
    } else {
      FormatOne(d, args_[arg_++], out_, 0);
    }
    return true;
  }

  void Flags(Directive& d) {
    // Flags may come in any order and may repeat. A leading 0 is taken here, so in "%05d" the
    // width is 5.
    for (; i_ < format_.size(); ++i_) {
      switch (format_[i_]) {
        case '-':
          d.minus = true;
          break;
        case '+':
          d.plus = true;
          break;
        case '#':
          d.sharp = true;
          break;
        case ' ':
          d.space = true;
          break;
        case '0':
          d.zero = true;
          break;
        default:
          return;
      }
    }
  }

  void Width(Directive& d) {
    if (i_ < format_.size() && format_[i_] == '*') {
      ++i_;
      // A negative width from an argument pads on the right.
      if (IntArg(&d.width) && d.width < 0) {
        d.minus = true;
        d.width = -d.width;
      }
      return;
    }
    if (i_ < format_.size() && IsDigit(format_[i_])) d.width = Number();
  }

  void Precision(Directive& d) {
    if (i_ >= format_.size() || format_[i_] != '.') return;
    ++i_;
    if (i_ < format_.size() && format_[i_] == '*') {
      ++i_;
      // A negative precision from an argument counts as none given.
      if (IntArg(&d.prec) && d.prec < 0) d.prec = -1;
      return;
    }
    d.prec = Number();  // "%.f" is a precision of 0
  }

  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  // Decimal digits, held below a million so that no width overflows.
  int Number() {
    int n = 0;
    // After n reaches kMaxWidth further digits are consumed but no longer added, so a long run of
    // digits neither overflows int nor is mistaken for the verb.
    for (; i_ < format_.size() && IsDigit(format_[i_]); ++i_)
      if (n < kMaxWidth) n = n * 10 + (format_[i_] - '0');
    return n;
  }

  // A width or precision taken from the next argument; false (and BADWIDTH) when it is not an
  // integer of a sane size.
  bool IntArg(int* target) {
    if (arg_ >= args_.size() ||
        (args_[arg_].kind() != Kind::Int && args_[arg_].kind() != Kind::Uint)) {
      out_.append("%!(BADWIDTH)");
      // An argument of the wrong kind is used up, so the value after it still meets its verb. With
      // none left, arg_ passes the end, which the comparisons elsewhere allow for.
      ++arg_;
      return false;
    }
    const Value& v = args_[arg_++];
    std::int64_t n = v.kind() == Kind::Int ? v.AsInt() : static_cast<std::int64_t>(v.AsUint());
    if (n > kMaxWidth || n < -kMaxWidth) {
      out_.append("%!(BADWIDTH)");
      *target = -1;
    } else {
      *target = static_cast<int>(n);
    }
    return true;
  }

  // A verb is one character; an unknown non-ASCII one is shown whole, with its argument.
  void UnknownWideVerb() {
    std::size_t n = RuneLength(format_, i_);
    // At least one byte is consumed, so a malformed one cannot hold the reader in place.
    if (n == 0) n = 1;
    out_.append("%!");
    out_.append(format_.substr(i_, n));
    i_ += n;
    if (arg_ >= args_.size()) {
      out_.append("(MISSING)");
      return;
    }
    out_.push_back('(');
    out_.append(TypeName(args_[arg_]));
    out_.push_back('=');
    PrintValue(args_[arg_], out_);
    out_.push_back(')');
    ++arg_;
  }

  // The arguments no directive took.
  void Extra() {
    out_.append("%!(EXTRA ");
    // Starts at the first unused argument: "%d" given 1 and 2 prints 1 and then lists only the 2.
    for (std::size_t k = arg_; k < args_.size(); ++k) {
      if (k > arg_) out_.append(", ");
      if (args_[k].IsNil() && !args_[k].RecordOf()) {
        out_.append("<nil>");
        continue;
      }
      out_.append(TypeName(args_[k]));
      out_.push_back('=');
      PrintValue(args_[k], out_);
    }
    out_.push_back(')');
  }

  static constexpr int kMaxWidth = 1000000;

  std::string_view format_;
  std::span<const Value> args_;
  std::string& out_;
  std::size_t i_ = 0;
  std::size_t arg_ = 0;
};

}  // namespace

// Appends to out and keeps what it already holds.
void Sprintf(std::string_view format, std::span<const Value> args, std::string& out) {
  FormatReader(format, args, out).Run();
}

}  // namespace lib::tmpl::detail
