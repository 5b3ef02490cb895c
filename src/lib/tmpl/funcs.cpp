/*
 * Carries out the built-in template functions: comparison, indexing, slicing, length, printing and
 * escaping. CallBuiltin picks the function and reads its first arguments without counting them, so
 * CheckArity has to pass first. Comparisons first reduce each value to a coarse kind, which
 * decides whether two values can be compared at all. A wrong argument count or a bad printf format
 * raises ArgumentError, while values a function cannot work with raise CallError. Results that are
 * newly built text or lists are moved into the returned value.
 */
#include "lib/tmpl/internal/funcs.h"

#include <fmt/format.h>

#include "lib/tmpl/internal/escapers.h"
#include "lib/tmpl/internal/format.h"

namespace lib::tmpl::detail {

namespace {

enum class Basic { Invalid, Bool, Int, Uint, Float, String, Time, Other };

// Strings and URLs share one class, so they compare with each other by their text. Lists, maps and
// records all fall into Other, which has neither equality nor order.
Basic BasicKind(const Value& v) {
  switch (v.kind()) {
    case Kind::Nil:
      return Basic::Invalid;
    case Kind::Bool:
      return Basic::Bool;
    case Kind::Int:
      return Basic::Int;
    case Kind::Uint:
      return Basic::Uint;
    case Kind::Float:
      return Basic::Float;
    case Kind::String:
    case Kind::URL:
      return Basic::String;
    case Kind::Time:
      return Basic::Time;
    default:
      return Basic::Other;
  }
}

bool Eq2(const Value& a, const Value& b) {
  Basic ka = BasicKind(a), kb = BasicKind(b);
  if (ka != kb) {
    // The sign is tested before the cast, since -1 cast to unsigned would equal
    // 18446744073709551615.
    if (ka == Basic::Int && kb == Basic::Uint)
      return a.AsInt() >= 0 && static_cast<std::uint64_t>(a.AsInt()) == b.AsUint();
    if (ka == Basic::Uint && kb == Basic::Int)
      return b.AsInt() >= 0 && a.AsUint() == static_cast<std::uint64_t>(b.AsInt());
    // Nil against any other kind is simply unequal, where other mixed kinds throw, so a template
    // can test a value for nil.
    if (ka == Basic::Invalid || kb == Basic::Invalid) return false;
    throw CallError("incompatible types for comparison");
  }
  switch (ka) {
    case Basic::Invalid:
      return true;
    case Basic::Bool:
      return a.AsBool() == b.AsBool();
    case Basic::Int:
      return a.AsInt() == b.AsInt();
    case Basic::Uint:
      return a.AsUint() == b.AsUint();
    case Basic::Float:
      return a.AsFloat() == b.AsFloat();
    case Basic::String:
      return a.AsText() == b.AsText();
    case Basic::Time:
      return a.AsTime() == b.AsTime();
    case Basic::Other:
      break;
  }
  throw CallError("non-comparable type " + TypeName(a));
}

// Stricter than Eq2: nil against another kind throws here, and so do two bools, two times or two
// nils, which have no order.
bool Lt2(const Value& a, const Value& b) {
  Basic ka = BasicKind(a), kb = BasicKind(b);
  if (ka != kb) {
    // A negative int is below every unsigned number, so it is settled before the cast.
    if (ka == Basic::Int && kb == Basic::Uint)
      return a.AsInt() < 0 || static_cast<std::uint64_t>(a.AsInt()) < b.AsUint();
    if (ka == Basic::Uint && kb == Basic::Int)
      return b.AsInt() >= 0 && a.AsUint() < static_cast<std::uint64_t>(b.AsInt());
    throw CallError("incompatible types for comparison");
  }
  switch (ka) {
    case Basic::Int:
      return a.AsInt() < b.AsInt();
    case Basic::Uint:
      return a.AsUint() < b.AsUint();
    case Basic::Float:
      return a.AsFloat() < b.AsFloat();
    case Basic::String:
      return a.AsText() < b.AsText();
    default:
      throw CallError("invalid type for comparison");
  }
}

bool Eq(std::span<const Value> args) {
  // CheckArity lets a single argument through for Eq, so the lower limit of two is enforced here.
  if (args.size() < 2) throw CallError("missing argument for comparison");
  // The first argument is compared with each of the others until one matches. Later ones are then
  // never looked at: 1 against 1 and "x" is true, but 1 against 2 and "x" throws.
  for (std::size_t i = 1; i < args.size(); ++i)
    if (Eq2(args[0], args[i])) return true;
  return false;
}

// An integer argument used as a position; -1 when it is not an integer.
std::int64_t Position(const Value& v, const char* what) {
  if (v.kind() == Kind::Int) return v.AsInt();
  // An unsigned number too big for the result is held at INT64_MAX, which the callers' range
  // checks then refuse; a plain cast would make it negative.
  if (v.kind() == Kind::Uint)
    return v.AsUint() > static_cast<std::uint64_t>(INT64_MAX)
               ? INT64_MAX
               : static_cast<std::int64_t>(v.AsUint());
  // Anything but an integer throws, with `what` completing the message, as in "cannot index
  // slice/array with nil".
  if (v.IsNil()) throw CallError(fmt::format("cannot {} with nil", what));
  throw CallError(fmt::format("cannot {} with type {}", what, TypeName(v)));
}

// Each key steps into the result of the one before, so keys 1 and 2 give element 2 of element 1.
// With no keys the item itself comes back.
Value Index(std::span<const Value> args) {
  Value item = args[0];
  for (std::size_t k = 1; k < args.size(); ++k) {
    const Value& key = args[k];
    switch (item.kind()) {
      case Kind::List:
      case Kind::String:
      case Kind::URL: {
        std::size_t size =
            item.kind() == Kind::List ? item.ListOf()->size(item.Pointer()) : item.AsText().size();
        std::int64_t i = Position(key, "index slice/array");
        // The negative test comes first because the cast would turn -1 into a huge position. A
        // position equal to the size is already out of range.
        if (i < 0 || static_cast<std::uint64_t>(i) >= size)
          throw CallError(fmt::format("index out of range: {}", i));
        if (item.kind() == Kind::List) {
          item = Within(item.ListOf()->at(item.Pointer(), static_cast<std::size_t>(i)), item);
        } else {
          // Indexing text gives the byte as an unsigned number, not a character: position 1 of
          // "abc" is 98.
          item =
              Value::Uint(static_cast<unsigned char>(item.AsText()[static_cast<std::size_t>(i)]));
        }
        break;
      }
      case Kind::Map: {
        const MapType* type = item.MapOf();
        Value mapKey;
        bool present = true;
        switch (type->key) {
          case Kind::String:
            // Only a plain string will do as a key; a URL is refused although it also holds text.
            if (key.kind() != Kind::String) {
              throw CallError(
                  key.IsNil() ? "value is nil; should be of type string"
                              : fmt::format("value has type {}; should be string", TypeName(key)));
            }
            mapKey = key;
            break;
          case Kind::Int:
            if (key.kind() == Kind::Int) {
              mapKey = key;
            } else if (key.kind() == Kind::Uint) {
              // A key the map's type cannot hold is marked absent instead of being looked up.
              // Otherwise 18446744073709551615 would wrap to -1 and could find that entry.
              present = key.AsUint() <= static_cast<std::uint64_t>(INT64_MAX);
              mapKey = Value::Int(static_cast<std::int64_t>(key.AsUint()));
            } else {
              throw CallError(fmt::format("value has type {}; should be int", TypeName(key)));
            }
            break;
          default:
            if (key.kind() == Kind::Uint) {
              mapKey = key;
            } else if (key.kind() == Kind::Int) {
              // The mirror case: a negative key cannot be in a map with unsigned keys, and its
              // wrapped value must not match one.
              present = key.AsInt() >= 0;
              mapKey = Value::Uint(static_cast<std::uint64_t>(key.AsInt()));
            } else {
              throw CallError(fmt::format("value has type {}; should be uint", TypeName(key)));
            }
        }
        Value found;
        // A missing key, an unrepresentable key and a null map all give the element type's zero
        // value, not an error. The pointer is tested before find is called on it.
        if (present && item.Pointer() && type->find(item.Pointer(), mapKey, &found)) {
          item = Within(found, item);
        } else {
          item = type->zero();
        }
        break;
      }
      case Kind::Nil:
        // Nil with a record type falls through to the message that names the type.
        if (!item.RecordOf()) throw CallError("index of untyped nil");
        [[fallthrough]];
      default:
        throw CallError(fmt::format("can't index item of type {}", TypeName(item)));
    }
  }
  return item;
}

Value Slice(std::span<const Value> args) {
  const Value& item = args[0];
  if (item.IsNil() && !item.RecordOf()) throw CallError("slice of untyped nil");
  // The item plus three indexes is the limit, which also keeps the writes into idx below within
  // its three slots.
  if (args.size() > 4) throw CallError(fmt::format("too many slice indexes: {}", args.size() - 1));
  std::size_t size;
  switch (item.kind()) {
    case Kind::String:
    case Kind::URL:
      if (args.size() == 4) throw CallError("cannot 3-index slice a string");
      size = item.AsText().size();
      break;
    case Kind::List:
      size = item.ListOf()->size(item.Pointer());
      break;
    default:
      throw CallError(fmt::format("can't slice item of type {}", TypeName(item)));
  }
  // The defaults are start, end and capacity limit for the whole item. Slicing "hello" with 1 and
  // 3 makes this {1, 3, 5} and gives "el".
  std::int64_t idx[3] = {0, static_cast<std::int64_t>(size), static_cast<std::int64_t>(size)};
  for (std::size_t k = 1; k < args.size(); ++k) {
    idx[k - 1] = Position(args[k], "index slice/array");
    // Unlike in Index, a position equal to the size is allowed: slicing "abc" from 3 gives an
    // empty text.
    if (idx[k - 1] < 0 || static_cast<std::uint64_t>(idx[k - 1]) > size)
      throw CallError(fmt::format("index out of range: {}", idx[k - 1]));
  }
  if (args.size() < 3) idx[1] = static_cast<std::int64_t>(size);
  // This order must hold before the subtraction below, since to - from is unsigned and would wrap.
  if (idx[0] > idx[1]) throw CallError(fmt::format("invalid slice index: {} > {}", idx[0], idx[1]));
  // The third index is only checked; it has no effect on the elements returned.
  if (args.size() == 4 && idx[1] > idx[2])
    throw CallError(fmt::format("invalid slice index: {} > {}", idx[1], idx[2]));
  auto from = static_cast<std::size_t>(idx[0]), to = static_cast<std::size_t>(idx[1]);
  if (item.kind() != Kind::List) {
    // Positions are bytes, so a cut can fall inside a multi-byte character. A URL stays a URL.
    std::string_view part = item.AsText().substr(from, to - from);
    Value v = item.kind() == Kind::URL ? Value::URL(part) : Value::Text(part);
    return Within(v, item);
  }
  // A list slice is a new list filled element by element, so its cost grows with the length of the
  // slice.
  std::vector<Value> items;
  items.reserve(to - from);
  for (std::size_t i = from; i < to; ++i)
    items.push_back(Within(item.ListOf()->at(item.Pointer(), i), item));
  return Value::OwnedList(std::move(items));
}

Value Len(const Value& v) {
  switch (v.kind()) {
    case Kind::String:
    case Kind::URL:
      // Length is in bytes: "é" in UTF-8 counts 2.
      return Value::Int(static_cast<std::int64_t>(v.AsText().size()));
    case Kind::List:
      return Value::Int(static_cast<std::int64_t>(v.ListOf()->size(v.Pointer())));
    case Kind::Map:
      // A null map has length 0, and size is not called on it.
      return Value::Int(v.Pointer() ? static_cast<std::int64_t>(v.MapOf()->size(v.Pointer())) : 0);
    case Kind::Nil:
      throw CallError("len of nil pointer");
    default:
      throw CallError(fmt::format("len of type {}", TypeName(v)));
  }
}

// The text the escaping functions work on: a lone text as it is, else the values printed.
std::string EscapeInput(std::span<const Value> args) {
  std::string s;
  // Only a single plain string skips printing; a lone URL goes through Sprint like any other
  // value.
  if (args.size() == 1 && args[0].kind() == Kind::String) {
    s.assign(args[0].AsText());
  } else {
    Sprint(args, s);
  }
  return s;
}

}  // namespace

// Zero numbers, empty texts and empty collections are false, as is nil. Records and times are true
// whatever they hold.
bool IsTrue(const Value& v) {
  switch (v.kind()) {
    case Kind::Nil:
      return false;
    case Kind::Bool:
      return v.AsBool();
    case Kind::Int:
      return v.AsInt() != 0;
    case Kind::Uint:
      return v.AsUint() != 0;
    case Kind::Float:
      return v.AsFloat() != 0;
    case Kind::String:
    case Kind::URL:
      return !v.AsText().empty();
    case Kind::Time:
      return true;
    case Kind::List:
      return v.ListOf()->size(v.Pointer()) != 0;
    case Kind::Map:
      return v.Pointer() && v.MapOf()->size(v.Pointer()) != 0;
    case Kind::Record:
      return true;
  }
  return false;
}

void CheckArity(Builtin fn, std::size_t n) {
  // SIZE_MAX stands for "no exact count" and least = 0 for no minimum, so functions not named in
  // the switch accept any number of arguments.
  std::size_t exact = SIZE_MAX, least = 0;
  switch (fn) {
    case Builtin::Not:
    case Builtin::Len:
      exact = 1;
      break;
    case Builtin::Ne:
    case Builtin::Lt:
    case Builtin::Le:
    case Builtin::Gt:
    case Builtin::Ge:
      exact = 2;
      break;
    case Builtin::And:
    case Builtin::Or:
    case Builtin::Eq:
    case Builtin::Index:
    case Builtin::Slice:
    case Builtin::Printf:
      least = 1;
      break;
    default:
      break;
  }
  if (exact != SIZE_MAX && n != exact)
    throw ArgumentError(
        fmt::format("wrong number of args for {}: want {} got {}", BuiltinName(fn), exact, n));
  if (n < least)
    throw ArgumentError(fmt::format("wrong number of args for {}: want at least {} got {}",
                                    BuiltinName(fn), least, n));
}

Value CallBuiltin(Builtin fn, std::span<const Value> args) {
  switch (fn) {
    case Builtin::Not:
      return Value::Bool(!IsTrue(args[0]));
    case Builtin::Len:
      return Len(args[0]);
    case Builtin::Index:
      return Index(args);
    case Builtin::Slice:
      return Slice(args);
    case Builtin::Eq:
      return Value::Bool(Eq(args));
    case Builtin::Ne:
      // CheckArity demands exactly two arguments here, so this is a plain negation of one
      // comparison.
      return Value::Bool(!Eq(args));
    case Builtin::Lt:
      return Value::Bool(Lt2(args[0], args[1]));
    case Builtin::Le:
      // Lt2 runs first, so two equal bools throw here instead of passing as equal.
      return Value::Bool(Lt2(args[0], args[1]) || Eq(args));
    case Builtin::Gt:
      return Value::Bool(!(Lt2(args[0], args[1]) || Eq(args)));
    case Builtin::Ge:
      return Value::Bool(!Lt2(args[0], args[1]));
    case Builtin::Print: {
      std::string out;
      Sprint(args, out);
      // The text is a local string, so it is moved into the value to outlive this call.
      return Value::OwnedText(std::move(out));
    }
    case Builtin::Println: {
      std::string out;
      Sprintln(args, out);
      return Value::OwnedText(std::move(out));
    }
    case Builtin::Printf: {
      // The format must be a plain string; a URL is refused too.
      if (args[0].kind() != Kind::String) {
        throw ArgumentError(args[0].IsNil() ? "invalid value; expected string"
                                            : "wrong type for value; expected string; got " +
                                                  TypeName(args[0]));
      }
      std::string out;
      // The format itself is cut off, so the directives count from the argument after it.
      Sprintf(args[0].AsText(), args.subspan(1), out);
      return Value::OwnedText(std::move(out));
    }
    case Builtin::HTML: {
      std::string out;
      // Escaping runs on the complete printed text, so several arguments are joined before any
      // character is escaped.
      EscapeHTML(EscapeInput(args), out);
      return Value::OwnedText(std::move(out));
    }
    case Builtin::JS: {
      std::string out;
      JSEscape(EscapeInput(args), out);
      return Value::OwnedText(std::move(out));
    }
    case Builtin::URLQuery: {
      std::string out;
      QueryEscape(EscapeInput(args), out);
      return Value::OwnedText(std::move(out));
    }
    // Nothing is computed for these three; the call returns a default-constructed Value.
    case Builtin::And:
    case Builtin::Or:
    case Builtin::Host:
      break;
  }
  return Value();
}

}  // namespace lib::tmpl::detail
