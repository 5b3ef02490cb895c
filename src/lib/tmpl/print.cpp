// How values print: the default form, print and println, %q quoting, JSON for scripts.
#include "lib/tmpl/internal/format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

#include "lib/error.h"
#include "lib/time/rfc3339.h"
#include "lib/tmpl/internal/escapers.h"
#include "lib/unicode/unicode.h"

namespace lib::tmpl::detail {

namespace {

// Page data is a tree, but shared pointers could make it a graph: printing stops at this depth.
constexpr int kMaxPrintDepth = 100;

// The 24-byte buffer holds the longest 64-bit value, 20 characters for the minimum with its sign,
// so to_chars cannot run out of room and its error code is not read.
void AppendInt(std::int64_t v, std::string& out) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

void AppendUint(std::uint64_t v, std::string& out) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

// Shortest round-trip digits of f (> 0, finite) and the decimal exponent of the first digit.
void ShortestDigits(double f, std::string& digits, int& exp10) {
  // For 1234.5 to_chars writes 1.2345e+03, which gives digits "12345" and exp10 3. Digits are
  // appended, so the caller must pass an empty string.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  std::size_t e = s.find('e');
  for (char c : s.substr(0, e))
    if (c != '.') digits.push_back(c);
  // from_chars accepts a minus sign but not a plus, so a '+' after the 'e' has to be stepped over
  // or the exponent would stay unread.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
}

void AppendExponent(int exp10, std::string& out) {
  out.push_back('e');
  out.push_back(exp10 < 0 ? '-' : '+');
  int a = exp10 < 0 ? -exp10 : exp10;
  // Pads the exponent to at least two digits: 1e6 ends in e+06. The JSON branch of ShortestFloat
  // writes its exponent without this padding.
  if (a < 10) out.push_back('0');
  AppendInt(a, out);
}

// %g with the shortest digits; an exponent below 1e-4 and from 10^limit on.
void ShortestFloat(double f, int limit, bool json, std::string& out) {
  // NaN, infinity and zero must all return before ShortestDigits, which needs a finite value above
  // zero.
  if (std::isnan(f)) {
    out.append("NaN");
    return;
  }
  if (std::isinf(f)) {
    out.append(f > 0 ? "+Inf" : "-Inf");
    return;
  }
  if (f == 0) {
    // Negative zero keeps its sign in the default form but is a plain 0 in JSON.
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
  // The highest exponent still written with an 'e'. In the default form 0.0001 (exp10 -4) stays
  // plain and 0.00001 becomes 1e-05; in JSON 0.000001 stays plain and 0.0000001 becomes 1e-7.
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
  // 0.00123 has digits "123" and exp10 -3, so two zeros go between "0." and the digits.
  if (exp10 < 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-exp10 - 1), '0');
    out.append(digits);
    return;
  }
  // Counts the digits before the decimal point. 1500 has digits "15" and point 4, so two zeros are
  // added; 1234.5 has digits "12345" and point 4, so it splits into 1234 and 5.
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

}  // namespace

// Writes only the brackets, separators and names; the element callback writes each nested value
// and receives the depth to print it at. Kinds other than List and Map fall to the record branch,
// so call this only for a list, map or record.
void PrintComposite(const Value& v, std::string& out, int depth, bool names,
                    FunctionRef<void(const Value&, int)> element) {
  CheckPrintDepth(depth);
  if (v.kind() == Kind::List) {
    out.push_back('[');
    std::size_t n = v.ListOf()->size(v.Pointer());
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) out.push_back(' ');
      element(v.ListOf()->at(v.Pointer(), i), depth + 1);
    }
    out.push_back(']');
  } else if (v.kind() == Kind::Map) {
    out.append("map[");
    // A map with a null pointer is not walked and prints as map[], the same as an empty one.
    // WriteJSON does tell the two apart.
    if (v.Pointer()) {
      bool first = true;
      auto visit = [&](const Value& k, const Value& e) {
        if (!first) out.push_back(' ');
        first = false;
        element(k, depth + 1);
        out.push_back(':');
        element(e, depth + 1);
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
      // With names set a record prints like {a:1 b:2}, without it like {1 2}.
      if (names) {
        out.append(part.name);
        out.push_back(':');
      }
      element(part.get(v.Pointer()), depth + 1);
    }
    out.push_back('}');
  }
}

namespace {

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
    case Kind::List:
    case Kind::Map:
    case Kind::Record: {
      // Closes the recursion: PrintComposite calls this with depth + 1, and a nested composite
      // comes back through PrintValueAt with that depth and the same names setting.
      auto element = [&](const Value& e, int at) { PrintValueAt(e, out, at, names); };
      PrintComposite(v, out, depth, names, element);
      return;
    }
  }
}

void WriteJSON(const Value& v, std::string& out, int depth);

void WriteJSONString(std::string_view s, std::string& out) {
  out.push_back('"');
  EscapeJSString(s, out);
  out.push_back('"');
}

void WriteJSON(const Value& v, std::string& out, int depth) {
  // Checked for scalars too, whereas the default form checks only composites. A number inside 101
  // nested lists sits at depth 101, so it prints in the default form but throws here.
  CheckPrintDepth(depth);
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
      // JSON has no spelling for NaN or the infinities, so they are caught before ShortestFloat
      // could write its own words for them.
      if (std::isnan(v.AsFloat()) || std::isinf(v.AsFloat())) {
        out.append("null");
      } else {
        // With the limit at 21, 1e20 is written out in full and 1e21 becomes 1e+21.
        ShortestFloat(v.AsFloat(), 21, true, out);
      }
      return;
    case Kind::String:
    case Kind::URL:
      WriteJSONString(v.AsText(), out);
      return;
    case Kind::Time:
      out.push_back('"');
      lib::time::AppendRFC3339(v.AsTime(), lib::time::Zone::Local, out);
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
      // A null map becomes null, while an empty one becomes {}.
      if (!v.Pointer()) {
        out.append("null");
        return;
      }
      out.push_back('{');
      bool first = true;
      auto visit = [&](const Value& k, const Value& e) {
        if (!first) out.push_back(',');
        first = false;
        // JSON object names must be strings, so the key is first printed in its default form into
        // a buffer and then escaped and quoted: the integer key 7 becomes "7". PrintValue starts
        // its depth count again at 0 for the key.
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
      // JSON walks the record's fields, while PrintComposite walks its parts, so a change to one
      // list does not by itself change the other output.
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

bool IsStringKind(const Value& v) {
  return v.kind() == Kind::String || v.kind() == Kind::URL;
}

}  // namespace

// The outermost value has depth 0, so depths 0 to 100 pass and 101 throws. Text already appended
// to the output stays there when this throws.
void CheckPrintDepth(int depth) {
  if (depth > kMaxPrintDepth) throw lib::Error("value nested too deeply to print");
}

// Gives the byte length of the UTF-8 sequence starting at i, or 0 if it is malformed, judged by
// the bit patterns of the lead and continuation bytes. The index must be inside s. A lead byte of
// 0xC3 means two bytes; a stray 0x80 matches no lead pattern and gives 0.
std::size_t RuneLength(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // A sequence cut off by the end of the string is rejected here, which also keeps the loop below
  // from reading past the end.
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return 0;
  return n;
}

void Quote(std::string_view s, std::string& out) {
  out.push_back('"');
  // The loop header has no increment because each branch advances by the number of bytes it
  // consumed.
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      std::size_t n = RuneLength(s, i);
      // Testing n == 3 first guarantees that the two following bytes exist. E2 80 A8 and E2 80 A9
      // are the line and paragraph separators, written as escapes rather than raw.
      bool separator = n == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                       (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
                        static_cast<unsigned char>(s[i + 2]) == 0xA9);
      // Only the one bad byte is escaped, 0xFF as \xff, and scanning resumes at the next byte, so
      // valid text after it is kept.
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

void PrintAction(const Value& v, std::string& out) {
  // A nil value prints nothing here, where PrintValue would write <nil>.
  if (v.IsNil()) return;
  PrintValueAt(v, out, 0, false);
}

void Sprint(std::span<const Value> args, std::string& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A space goes in only when neither neighbour is a string or URL: 1, 2, "a", 3 prints as 1
    // 2a3.
    if (i > 0 && !IsStringKind(args[i]) && !IsStringKind(args[i - 1])) out.push_back(' ');
    PrintValue(args[i], out);
  }
}

void Sprintln(std::span<const Value> args, std::string& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Unlike Sprint, the space is added whatever the kinds are. With no arguments only the newline
    // is written.
    if (i > 0) out.push_back(' ');
    PrintValue(args[i], out);
  }
  out.push_back('\n');
}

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

void FormatTime(Value::Time t, std::string& out) {
  auto ns = t.time_since_epoch().count();
  std::int64_t secs = ns / 1000000000;
  // Division truncates toward zero, so times before 1970 with a fraction need one second less to
  // round down: -1.5 s gives -1, then -2. The fraction itself is not printed.
  if (ns % 1000000000 < 0) --secs;
  std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  // localtime_r returns null when it cannot convert the time; UTC is then used instead.
  if (!localtime_r(&tt, &tm)) gmtime_r(&tt, &tm);
  long off = tm.tm_gmtoff;
  char sign = off < 0 ? '-' : '+';
  // The sign is taken off before dividing so hours and minutes both come out positive: an offset
  // of -12600 seconds prints as -0330.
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
