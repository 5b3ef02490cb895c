/*
 * Turns template values into text in three styles: a plain form for printing, printf-style
 * formatting driven by a format string, and JSON for use inside JavaScript. Each style has a
 * recursive walker that switches on the value's kind and calls itself for list elements, map
 * entries and record members, passing a depth that is checked against a shared limit. Sprintf
 * parses a directive and hands it with one argument to FormatOne, which falls back to an inline
 * error text when the verb does not suit the kind. Results are appended to the caller's string, so
 * an exception from the depth check leaves the text written so far in place.
 */
#include "lib/tmpl/internal/format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

#include "lib/error.h"
#include "lib/tmpl/internal/escapers.h"
#include "lib/unicode/unicode.h"

namespace lib::tmpl::detail {

namespace {

// Page data is a tree, but shared pointers could make it a graph: printing stops at this depth.
constexpr int kMaxPrintDepth = 100;

// The outermost value has depth 0, so a container at depth 100 still prints and one at depth 101
// throws. Without this stop, a cyclic value would recurse until the stack ran out.
void CheckDepth(int depth) {
  if (depth > kMaxPrintDepth) throw lib::Error("value nested too deeply to print");
}

constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// Returns the byte length of the UTF-8 sequence starting at i, or 0 if it is malformed or cut off
// by the end of s. The index i must be below s.size(). Callers treat 0 as a single bad byte, since
// adding 0 to their index would loop forever.
std::size_t RuneLength(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A stray
  // continuation byte such as 0xA9 matches no pattern and gives 0.
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  // Continuation bytes have the top bits 10, which is why the shifted value must be 2.
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return 0;
  return n;
}

std::size_t CountRunes(std::string_view s) {
  std::size_t runes = 0;
  for (std::size_t i = 0; i < s.size(); ++runes) {
    std::size_t n = RuneLength(s, i);
    i += n == 0 ? 1 : n;
  }
  return runes;
}

void AppendInt(std::int64_t v, std::string& out) {
  // The longest 64-bit values take 20 characters, sign included, so to_chars cannot run out of
  // room and its error code needs no check.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void AppendUint(std::uint64_t v, std::string& out) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Shortest round-trip digits of f (> 0, finite) and the decimal exponent of the first digit.
void ShortestDigits(double f, std::string& digits, int& exp10) {
  char buf[64];
  // Without a precision argument, to_chars yields the fewest digits that read back as the same
  // double. 1234.5 becomes "1.2345e+03", which splits into digits "12345" and exponent 3.
  auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  std::size_t e = s.find('e');
  for (char c : s.substr(0, e))
    if (c != '.') digits.push_back(c);
  // from_chars rejects a leading plus sign, so it is stepped over; a minus sign is left for it to
  // parse.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
}

// Writes the exponent with a sign and at least two digits, so 6 becomes e+06 and -12 becomes e-12.
void AppendExponent(int exp10, std::string& out) {
  out.push_back('e');
  out.push_back(exp10 < 0 ? '-' : '+');
  int a = exp10 < 0 ? -exp10 : exp10;
  if (a < 10) out.push_back('0');
  AppendInt(a, out);
}

// %g with the shortest digits; an exponent below 1e-4 and from 10^limit on.
void ShortestFloat(double f, int limit, bool json, std::string& out) {
  // NaN, infinity and zero must be dealt with first, because ShortestDigits accepts only finite
  // values above zero.
  if (std::isnan(f)) {
    out.append("NaN");
    return;
  }
  if (std::isinf(f)) {
    out.append(f > 0 ? "+Inf" : "-Inf");
    return;
  }
  if (f == 0) {
    // Negative zero keeps its sign in plain text but becomes a bare 0 in JSON.
    out.append(std::signbit(f) && !json ? "-0" : "0");
    return;
  }
  if (f < 0) {
    out.push_back('-');
    f = -f;
  }
  std::string digits;
  int exp10 = 0;
  ShortestDigits(f, digits, exp10);
  // In plain text 0.0001 (exponent -4) stays positional and 0.00001 switches to 1e-05. JSON holds
  // out longer: 0.000001 stays positional and the next power down is written 1e-7, without a
  // padded exponent.
  int low = json ? -7 : -5;
  if (exp10 <= low || exp10 >= limit) {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    if (json) {
      out.push_back('e');
      out.push_back(exp10 < 0 ? '-' : '+');
      AppendInt(exp10 < 0 ? -exp10 : exp10, out);
    } else {
      AppendExponent(exp10, out);
    }
    return;
  }
  // Numbers below one need -exp10 - 1 zeros after the point: 0.00123 has digits "123" and exponent
  // -3, giving "0." + "00" + "123".
  if (exp10 < 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-exp10 - 1), '0');
    out.append(digits);
    return;
  }
  // Number of digits before the decimal point. For 1234.5 it is 4, giving "1234.5"; for 1200 the
  // digits "12" are shorter than 4, so two zeros fill the gap and no point is written.
  std::size_t point = static_cast<std::size_t>(exp10) + 1;
  if (digits.size() <= point) {
    out.append(digits);
    out.append(point - digits.size(), '0');
  } else {
    out.append(digits, 0, point);
    out.push_back('.');
    out.append(digits, point);
  }
}

void PrintValueAt(const Value& v, std::string& out, int depth, bool names);

void PrintRecord(const Value& v, std::string& out, int depth, bool names) {
  CheckDepth(depth);
  out.push_back('{');
  bool first = true;
  // Walks the record's parts, whereas WriteJSON walks its fields, so a change to one list does not
  // by itself alter the other output.
  for (const RecordType::Part& part : v.RecordOf()->parts) {
    if (!first) out.push_back(' ');
    first = false;
    if (names) {
      out.append(part.name);
      out.push_back(':');
    }
    Value field = part.get(v.Pointer());
    PrintValueAt(field, out, depth + 1, names);
  }
  out.push_back('}');
}

void PrintValueAt(const Value& v, std::string& out, int depth, bool names) {
  switch (v.kind()) {
    case Kind::Nil:
      out.append("<nil>");
      return;
    case Kind::Bool:
      out.append(v.AsBool() ? "true" : "false");
      return;
    case Kind::Int:
      AppendInt(v.AsInt(), out);
      return;
    case Kind::Uint:
      AppendUint(v.AsUint(), out);
      return;
    case Kind::Float:
      FormatFloat(v.AsFloat(), out);
      return;
    case Kind::String:
    case Kind::URL:
      out.append(v.AsText());
      return;
    case Kind::Time:
      FormatTime(v.AsTime(), out);
      return;
    case Kind::List: {
      // Only containers check the depth here; scalars end the recursion, so they need no check.
      CheckDepth(depth);
      out.push_back('[');
      std::size_t n = v.ListOf()->size(v.Pointer());
      for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out.push_back(' ');
        PrintValueAt(v.ListOf()->at(v.Pointer(), i), out, depth + 1, names);
      }
      out.push_back(']');
      return;
    }
    case Kind::Map: {
      CheckDepth(depth);
      out.append("map[");
      // A map without a pointer prints as map[], the same as an empty one. WriteJSON does tell
      // them apart.
      if (v.Pointer()) {
        bool first = true;
        auto visit = [&](const Value& k, const Value& e) {
          if (!first) out.push_back(' ');
          first = false;
          PrintValueAt(k, out, depth + 1, names);
          out.push_back(':');
          PrintValueAt(e, out, depth + 1, names);
          return true;
        };
        v.MapOf()->each(v.Pointer(), visit);
      }
      out.push_back(']');
      return;
    }
    case Kind::Record:
      PrintRecord(v, out, depth, names);
      return;
  }
}

void WriteJSON(const Value& v, std::string& out, int depth);

void WriteJSONString(std::string_view s, std::string& out) {
  out.push_back('"');
  EscapeJSString(s, out);
  out.push_back('"');
}

// Writes local time as date, T, time, optional fraction and offset. The caller adds the
// surrounding quotes.
void WriteRFC3339(Value::Time t, std::string& out) {
  using namespace std::chrono;
  auto ns = t.time_since_epoch().count();
  std::int64_t secs = ns / 1000000000;
  std::int64_t frac = ns % 1000000000;
  // Division truncates toward zero, so times before 1970 leave a negative remainder. One
  // nanosecond before the epoch gives secs 0 and frac -1, corrected to secs -1 and frac 999999999.
  if (frac < 0) {
    frac += 1000000000;
    --secs;
  }
  std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  // localtime_r returns null when it cannot convert the value; UTC is then tried instead.
  if (!localtime_r(&tt, &tm)) gmtime_r(&tt, &tm);
  out.append(fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", tm.tm_year + 1900,
                         tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec));
  if (frac != 0) {
    // The fraction is padded to nine digits before trailing zeros are cut, so that its leading
    // zeros survive: 5000000 ns becomes "005000000" and then ".005".
    std::string f = fmt::format("{:09d}", frac);
    while (!f.empty() && f.back() == '0') f.pop_back();
    out.push_back('.');
    out.append(f);
  }
  long off = tm.tm_gmtoff;
  // A zero offset is written as Z. Otherwise the sign is split off first so the division works on
  // a positive number: -12600 seconds becomes -03:30.
  if (off == 0) {
    out.push_back('Z');
  } else {
    out.push_back(off < 0 ? '-' : '+');
    if (off < 0) off = -off;
    out.append(fmt::format("{:02d}:{:02d}", off / 3600, (off / 60) % 60));
  }
}

void WriteJSON(const Value& v, std::string& out, int depth) {
  CheckDepth(depth);
  switch (v.kind()) {
    case Kind::Nil:
      out.append("null");
      return;
    case Kind::Bool:
      out.append(v.AsBool() ? "true" : "false");
      return;
    case Kind::Int:
      AppendInt(v.AsInt(), out);
      return;
    case Kind::Uint:
      AppendUint(v.AsUint(), out);
      return;
    case Kind::Float:
      // JSON has no notation for NaN or infinity, so both become null.
      if (std::isnan(v.AsFloat()) || std::isinf(v.AsFloat())) {
        out.append("null");
      } else {
        ShortestFloat(v.AsFloat(), 21, true, out);
      }
      return;
    case Kind::String:
    case Kind::URL:
      WriteJSONString(v.AsText(), out);
      return;
    case Kind::Time:
      out.push_back('"');
      WriteRFC3339(v.AsTime(), out);
      out.push_back('"');
      return;
    case Kind::List: {
      out.push_back('[');
      std::size_t n = v.ListOf()->size(v.Pointer());
      for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out.push_back(',');
        WriteJSON(v.ListOf()->at(v.Pointer(), i), out, depth + 1);
      }
      out.push_back(']');
      return;
    }
    case Kind::Map: {
      // A map without a pointer becomes null, while one that has a pointer but no entries becomes
      // {}.
      if (!v.Pointer()) {
        out.append("null");
        return;
      }
      out.push_back('{');
      bool first = true;
      auto visit = [&](const Value& k, const Value& e) {
        if (!first) out.push_back(',');
        first = false;
        // JSON keys must be strings, so the key is printed as plain text into a buffer and then
        // quoted and escaped: the integer key 5 becomes "5". That print starts again at depth 0,
        // so nesting inside a key is counted separately.
        std::string key;
        PrintValue(k, key);
        WriteJSONString(key, out);
        out.push_back(':');
        WriteJSON(e, out, depth + 1);
        return true;
      };
      v.MapOf()->each(v.Pointer(), visit);
      out.push_back('}');
      return;
    }
    case Kind::Record: {
      out.push_back('{');
      bool first = true;
      for (const RecordType::Field& f : v.RecordOf()->fields) {
        if (!first) out.push_back(',');
        first = false;
        WriteJSONString(f.name, out);
        out.push_back(':');
        WriteJSON(f.get(v.Pointer()), out, depth + 1);
      }
      out.push_back('}');
      return;
    }
  }
}

// One directive of a printf format.
struct Directive {
  bool minus = false, plus = false, sharp = false, space = false, zero = false;
  int width = -1;
  int prec = -1;
  char verb = 'v';
};

// Pads body to the directive's width, measured in characters. Longer text is never cut. Left
// alignment wins over zero fill, because zeros after a number would change its value.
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
    // Zeros go between the sign and the digits: -42 in width 6 becomes -00042, not 000-42.
    std::size_t sign = !body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ');
    out.append(body.substr(0, sign));
    out.append(fill, '0');
    out.append(body.substr(sign));
  } else {
    out.append(fill, ' ');
    out.append(body);
  }
}

// Reports a verb that does not suit the value inside the output instead of throwing, so formatting
// carries on. The text 'hi' under %d gives %!d( then the type name, then =hi).
void BadVerb(const Directive& d, const Value& v, std::string& out) {
  out.append("%!");
  out.push_back(d.verb);
  out.push_back('(');
  // A nil with no record type has no useful type name to show. One that does carry a record type
  // takes the other branch and is shown with it.
  if (v.IsNil() && !v.RecordOf()) {
    out.append("<nil>");
  } else {
    out.append(TypeName(v));
    out.push_back('=');
    PrintValue(v, out);
  }
  out.push_back(')');
}

// Takes the sign and the magnitude separately so that the full unsigned range and the lowest
// signed value both fit. The body is built in the order sign, base prefix, precision zeros,
// digits.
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
  // Base 2 needs up to 64 digits, so the buffer must hold at least that many.
  char buf[72];
  int n = 0;
  // Digits come out lowest first and are copied back in reverse. The loop runs at least once, so
  // zero still yields one digit.
  do {
    buf[n++] = digits[mag % static_cast<unsigned>(base)];
    mag /= static_cast<unsigned>(base);
  } while (mag != 0);
  // Precision is a minimum digit count: 42 with precision 5 gets three zeros and becomes 00042.
  for (int k = n; k < d.prec; ++k) body.push_back('0');
  // An explicit precision of 0 prints no digits at all for the value zero, as in C's printf.
  if (!(d.prec == 0 && n == 1 && buf[0] == '0'))
    while (n > 0) body.push_back(buf[--n]);
  // An explicit precision turns off the zero flag, so any remaining width is filled with spaces.
  Pad(d, body, out, d.prec < 0);
}

void FormatFloatVerb(const Directive& d, double f, std::string& out) {
  std::string body;
  // A sign or space is added only when the number has no minus of its own. signbit is used rather
  // than f < 0 so that -0.0 counts as negative.
  if (!std::signbit(f) || std::isnan(f)) {
    if (d.plus)
      body.push_back('+');
    else if (d.space)
      body.push_back(' ');
  }
  if (std::isnan(f) || std::isinf(f)) {
    // ShortestFloat writes the sign of an infinity itself, so a prefix added above would double
    // it. Only NaN needs its plus put back. Both are padded with spaces, even under the zero flag.
    body.clear();
    if (std::isnan(f) && d.plus) body.push_back('+');
    ShortestFloat(f, 21, false, body);
    Pad(d, body, out, false);
    return;
  }
  switch (d.verb) {
    case 'e':
    case 'E':
      // The format string is picked at run time, so it needs fmt::runtime to get past fmt's
      // compile-time check. An omitted precision means 6.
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
        // For this verb precision counts significant digits, and there must be at least one, so 0
        // is treated as 1.
        body.append(fmt::format(fmt::runtime(d.verb == 'G' ? "{:.{}G}" : "{:.{}g}"), f,
                                d.prec == 0 ? 1 : d.prec));
      }
  }
  Pad(d, body, out, true);
}

// Writes a character code as a quoted character literal. The quote and backslash are tested before
// the printable range, which contains them both; otherwise they would come out unescaped.
void QuoteRune(std::int64_t r, std::string& out) {
  out.push_back('\'');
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
    // Control characters without a short escape, and 0x7F, end up here: 1 becomes \x01.
    out.append(fmt::format("\\x{:02x}", r));
  } else if (r <= 0x10FFFF && r >= 0 && !(r >= 0xD800 && r <= 0xDFFF)) {
    unicode::Append(out, static_cast<char32_t>(r));
  } else {
    // Surrogates, negative numbers and values above 0x10FFFF are not characters, so the
    // replacement character's escape is written.
    out.append("\\ufffd");
  }
  out.push_back('\'');
}

void AppendRune(std::int64_t r, std::string& out) {
  if (r < 0 || r > 0x10FFFF) r = 0xFFFD;
  unicode::Append(out, static_cast<char32_t>(r));
}

void FormatOne(const Directive& d, const Value& v, std::string& out, int depth);

// Applies the same directive to every element and not to the brackets, so %3d on the list 1, 2
// gives [  1   2]. The recursion goes through FormatOne, which lets elements of different kinds
// each pick their own handling.
void FormatComposite(const Directive& d, const Value& v, std::string& out, int depth) {
  CheckDepth(depth);
  if (v.kind() == Kind::List) {
    out.push_back('[');
    std::size_t n = v.ListOf()->size(v.Pointer());
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) out.push_back(' ');
      FormatOne(d, v.ListOf()->at(v.Pointer(), i), out, depth + 1);
    }
    out.push_back(']');
  } else if (v.kind() == Kind::Map) {
    out.append("map[");
    if (v.Pointer()) {
      bool first = true;
      auto visit = [&](const Value& k, const Value& e) {
        if (!first) out.push_back(' ');
        first = false;
        FormatOne(d, k, out, depth + 1);
        out.push_back(':');
        FormatOne(d, e, out, depth + 1);
        return true;
      };
      v.MapOf()->each(v.Pointer(), visit);
    }
    out.push_back(']');
  } else {
    out.push_back('{');
    bool first = true;
    for (const RecordType::Part& part : v.RecordOf()->parts) {
      if (!first) out.push_back(' ');
      first = false;
      if (d.plus) {
        out.append(part.name);
        out.push_back(':');
      }
      FormatOne(d, part.get(v.Pointer()), out, depth + 1);
    }
    out.push_back('}');
  }
}

void FormatOne(const Directive& d, const Value& v, std::string& out, int depth) {
  switch (v.kind()) {
    case Kind::List:
    case Kind::Map:
    case Kind::Record:
      // With a listed verb, a mismatch is reported per element; any other verb reports the whole
      // container once.
      if (d.verb == 'v' || d.verb == 's' || d.verb == 'd' || d.verb == 'q' || d.verb == 'x' ||
          d.verb == 'X' || d.verb == 't' || d.verb == 'o' || d.verb == 'b' || d.verb == 'e' ||
          d.verb == 'f' || d.verb == 'g' || d.verb == 'c') {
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
    case Kind::Uint: {
      // Unsigned values are never negative, and AsInt is called only for the signed kind.
      bool neg = v.kind() == Kind::Int && v.AsInt() < 0;
      // The negation is done on the unsigned type because the lowest signed value has no positive
      // counterpart, and negating it as signed would overflow.
      std::uint64_t mag = v.kind() == Kind::Uint ? v.AsUint()
                          : neg                  ? 0 - static_cast<std::uint64_t>(v.AsInt())
                                                 : static_cast<std::uint64_t>(v.AsInt());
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
        case 'c': {
          std::string body;
          AppendRune(
              v.kind() == Kind::Int ? v.AsInt() : static_cast<std::int64_t>(mag & 0x7FFFFFFF),
              body);
          Pad(d, body, out, false);
          return;
        }
        case 'q': {
          std::string body;
          QuoteRune(v.kind() == Kind::Int ? v.AsInt() : static_cast<std::int64_t>(mag & 0x7FFFFFFF),
                    body);
          Pad(d, body, out, false);
          return;
        }
        case 'U': {
          Pad(d, fmt::format("U+{:04X}", mag), out, false);
          return;
        }
        default:
          BadVerb(d, v, out);
          return;
      }
    }
    case Kind::Float:
      switch (d.verb) {
        case 'v':
        case 'g':
        case 'G':
        case 'e':
        case 'E':
        case 'f':
        case 'F':
          FormatFloatVerb(d, v.AsFloat(), out);
          return;
        default:
          BadVerb(d, v, out);
          return;
      }
    case Kind::String:
    case Kind::URL:
    case Kind::Time: {
      // This buffer must be declared outside the branch, since s is a view into it and is used
      // until the end of the case.
      std::string timeText;
      std::string_view s;
      if (v.kind() == Kind::Time) {
        FormatTime(v.AsTime(), timeText);
        s = timeText;
      } else {
        s = v.AsText();
      }
      switch (d.verb) {
        case 'v':
        case 's': {
          if (d.prec >= 0) {
            // Precision limits characters, not bytes, so a multi-byte character is never split.
            // Running out of text early simply keeps it all.
            std::size_t i = 0;
            for (int r = 0; r < d.prec && i < s.size(); ++r) {
              std::size_t n = RuneLength(s, i);
              i += n == 0 ? 1 : n;
            }
            s = s.substr(0, i);
          }
          Pad(d, s, out, false);
          return;
        }
        case 'q': {
          std::string body;
          Quote(s, body);
          Pad(d, body, out, false);
          return;
        }
        case 'x':
        case 'X': {
          // Time has no hex form, so it leaves the switch and ends up at BadVerb below.
          if (v.kind() == Kind::Time) break;
          std::string body;
          const char* digits = d.verb == 'x' ? kLowerHex : kUpperHex;
          for (std::size_t i = 0; i < s.size(); ++i) {
            // The space flag separates the bytes: "hi" becomes 68 69 rather than 6869.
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
      return;
    }
  }
}

bool IsStringKind(const Value& v) {
  return v.kind() == Kind::String || v.kind() == Kind::URL;
}

}  // namespace

// Writes s as a double-quoted string with escapes. Valid non-ASCII characters pass through
// unchanged, while malformed bytes become hex escapes, so a lone 0xFF appears as \xff.
void Quote(std::string_view s, std::string& out) {
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      std::size_t n = RuneLength(s, i);
      // Testing n == 3 first guarantees that the two bytes after i exist. U+2028 and U+2029 are
      // line separators, so they are escaped to keep the quoted text on one line.
      bool separator = n == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                       (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
                        static_cast<unsigned char>(s[i + 2]) == 0xA9);
      if (n == 0) {
        out.append("\\x");
        out.push_back(kLowerHex[c >> 4]);
        out.push_back(kLowerHex[c & 15]);
        ++i;
      } else if (separator) {
        out.append(static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
        i += 3;
      } else {
        out.append(s.substr(i, n));
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\a':
        out.append("\\a");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\v':
        out.append("\\v");
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out.append("\\x");
          out.push_back(kLowerHex[c >> 4]);
          out.push_back(kLowerHex[c & 15]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
}

void PrintValue(const Value& v, std::string& out) {
  PrintValueAt(v, out, 0, false);
}

// Differs from PrintValue only for a nil value, which yields no output instead of <nil>.
void PrintAction(const Value& v, std::string& out) {
  if (v.IsNil()) return;
  PrintValueAt(v, out, 0, false);
}

// Puts a space between two neighbours only when neither is text: 1, 2, "a", 3 gives "1 2a3".
void Sprint(std::span<const Value> args, std::string& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0 && !IsStringKind(args[i]) && !IsStringKind(args[i - 1])) out.push_back(' ');
    PrintValue(args[i], out);
  }
}

// Unlike Sprint, separates all arguments with a space whatever their kind, and ends with a newline
// even when there are none.
void Sprintln(std::span<const Value> args, std::string& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out.push_back(' ');
    PrintValue(args[i], out);
  }
  out.push_back('\n');
}

// Copies literal text and formats one argument per directive, in order. Bad verbs, missing
// arguments and surplus arguments are reported in the output itself.
void Sprintf(std::string_view format, std::span<const Value> args, std::string& out) {
  std::size_t arg = 0;
  // Reads a width or precision given as *. An argument of another kind is still consumed, and the
  // target keeps its old value. The index moves on even when no arguments are left, so it can pass
  // args.size(); later checks must therefore compare with < or >=, not equality.
  auto intArg = [&](int* target) {
    if (arg < args.size() && (args[arg].kind() == Kind::Int || args[arg].kind() == Kind::Uint)) {
      std::int64_t n = args[arg].kind() == Kind::Int
                           ? args[arg].AsInt()
                           : static_cast<std::int64_t>(args[arg].AsUint());
      if (n > 1000000 || n < -1000000) {
        out.append("%!(BADWIDTH)");
        *target = -1;
      } else {
        *target = static_cast<int>(n);
      }
      ++arg;
      return true;
    }
    out.append("%!(BADWIDTH)");
    ++arg;
    return false;
  };
  for (std::size_t i = 0; i < format.size();) {
    std::size_t pct = format.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, pct - i));
    i = pct + 1;
    Directive d;
    // Flags may come in any order and repeat. Zero is a flag only here, before the width: %05d
    // sets the zero flag and then reads width 5, while in %10d the 0 belongs to the width.
    for (; i < format.size(); ++i) {
      char c = format[i];
      if (c == '-')
        d.minus = true;
      else if (c == '+')
        d.plus = true;
      else if (c == '#')
        d.sharp = true;
      else if (c == ' ')
        d.space = true;
      else if (c == '0')
        d.zero = true;
      else
        break;
    }
    if (i < format.size() && format[i] == '*') {
      ++i;
      // A negative width from an argument means left alignment, so -5 acts like the minus flag
      // with width 5.
      if (intArg(&d.width) && d.width < 0) {
        d.minus = true;
        d.width = -d.width;
      }
    } else {
      int w = 0;
      bool any = false;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        // Further digits are skipped once w reaches 1000000, so it peaks at 9999999 and cannot
        // overflow an int.
        if (w < 1000000) w = w * 10 + (format[i] - '0');
        any = true;
        ++i;
      }
      if (any) d.width = w;
    }
    if (i < format.size() && format[i] == '.') {
      ++i;
      if (i < format.size() && format[i] == '*') {
        ++i;
        // A negative precision from an argument counts as not given.
        if (intArg(&d.prec) && d.prec < 0) d.prec = -1;
      } else {
        // A point with no digits after it means precision 0, not an absent one.
        int p = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
          if (p < 1000000) p = p * 10 + (format[i] - '0');
          ++i;
        }
        d.prec = p;
      }
    }
    // The format ended inside a directive. Leaving the loop still lets unused arguments be
    // reported below.
    if (i >= format.size()) {
      out.append("%!(NOVERB)");
      break;
    }
    d.verb = format[i];
    if (static_cast<unsigned char>(d.verb) >= 0x80) {
      // A verb is one character; an unknown non-ASCII one is shown whole.
      std::size_t n = RuneLength(format, i);
      if (n == 0) n = 1;
      out.append("%!");
      out.append(format.substr(i, n));
      i += n;
      if (arg < args.size()) {
        out.push_back('(');
        out.append(TypeName(args[arg]));
        out.push_back('=');
        PrintValue(args[arg], out);
        out.push_back(')');
        ++arg;
      } else {
        out.append("(MISSING)");
      }
      continue;
    }
    ++i;
    // A doubled percent sign consumes no argument, so this must come before the check for a
    // missing one.
    if (d.verb == '%') {
      out.push_back('%');
      continue;
    }
    if (arg >= args.size()) {
      out.append("%!");
      out.push_back(d.verb);
      out.append("(MISSING)");
      continue;
    }
    FormatOne(d, args[arg++], out, 0);
  }
  if (arg < args.size()) {
    out.append("%!(EXTRA ");
    for (std::size_t k = arg; k < args.size(); ++k) {
      if (k > arg) out.append(", ");
      if (args[k].IsNil() && !args[k].RecordOf()) {
        out.append("<nil>");
        continue;
      }
      out.append(TypeName(args[k]));
      out.push_back('=');
      PrintValue(args[k], out);
    }
    out.push_back(')');
  }
}

// Writes a value as a JavaScript expression by way of its JSON form.
void WriteJSValue(const Value& v, std::string& out) {
  switch (v.kind()) {
    case Kind::Nil:
    case Kind::Bool:
    case Kind::Int:
    case Kind::Uint:
    case Kind::Float:
      // Spaces keep a number or keyword from running into the code around it.
      out.push_back(' ');
      WriteJSON(v, out, 0);
      out.push_back(' ');
      return;
    default:
      WriteJSON(v, out, 0);
  }
}

// Writes local time to the second with a numeric offset, in the shape 2024-03-05 14:07:09 +0530.
// Any fraction is dropped.
void FormatTime(Value::Time t, std::string& out) {
  auto ns = t.time_since_epoch().count();
  std::int64_t secs = ns / 1000000000;
  // Rounds toward the past, as WriteRFC3339 does, so that a time just before the epoch shows
  // second 59 and not 0.
  if (ns % 1000000000 < 0) --secs;
  std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  if (!localtime_r(&tt, &tm)) gmtime_r(&tt, &tm);
  long off = tm.tm_gmtoff;
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  out.append(fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d} {}{:02d}{:02d}",
                         tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                         tm.tm_sec, sign, off / 3600, (off / 60) % 60));
}

void FormatFloat(double f, std::string& out) {
  // The shortest digits, with an exponent from 1e6 on and below 1e-4.
  ShortestFloat(f, 6, false, out);
}

}  // namespace lib::tmpl::detail
