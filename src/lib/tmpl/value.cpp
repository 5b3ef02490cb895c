/*
 * Holds the parts of Value and of record reflection that need no template. Owned values are built
 * by moving data into a shared holder and viewing it there. Type and name numbering is
 * process-wide and guarded for concurrent use, since descriptors are built on first use from
 * whichever thread gets there. The detail functions complete a RecordType while it is being built
 * and convert method arguments, reporting a misfit as ArgumentError.
 */
#include "lib/tmpl/value.h"

#include <boost/core/demangle.hpp>

#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>

#include "lib/tmpl/reflect.h"

namespace lib::tmpl {

Value Value::OwnedText(std::string s) {
  // The string moves before the view is taken: a short string may store its characters inside the
  // object, so moving it afterwards would change their address.
  auto holder = std::make_shared<const std::string>(std::move(s));
  Value v = Text(*holder);
  v.owner_ = std::move(holder);
  return v;
}

namespace {

std::size_t ValueListSize(const void* p) {
  return static_cast<const std::vector<Value>*>(p)->size();
}
// Copies the stored Value together with its owner, so an item stays valid even if the list goes
// away.
Value ValueListAt(const void* p, std::size_t i) {
  return (*static_cast<const std::vector<Value>*>(p))[i];
}
const ListType kValueList{"[]interface {}", &ValueListSize, &ValueListAt};

}  // namespace

Value Value::OwnedList(std::vector<Value> items) {
  auto holder = std::make_shared<const std::vector<Value>>(std::move(items));
  Value v = List(holder.get(), &kValueList);
  v.owner_ = std::move(holder);
  return v;
}

std::uint32_t RecordType::NextSerial() {
  static std::atomic<std::uint32_t> last{0};
  // Increments first, so numbering starts at 1 and leaves 0 free to mean no type.
  return ++last;
}

std::uint32_t InternName(std::string_view name) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::uint32_t> ids;
  std::lock_guard lock(mutex);
  // The size is read before the insertion, so new names get 0, 1, 2 and so on; a known name keeps
  // its number and the offered one is dropped.
  auto [it, added] = ids.try_emplace(std::string(name), static_cast<std::uint32_t>(ids.size()));
  return it->second;
}

// Replaces each "::" of the demangled name with a dot, so tmpltest::Teacher becomes
// "tmpltest.Teacher"; a single colon is kept.
std::string TypeNameOf(const std::type_info& type) {
  std::string name = boost::core::demangle(type.name());
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      out.push_back('.');
      ++i;
    } else {
      out.push_back(name[i]);
    }
  }
  return out;
}

std::string TypeName(const Value& v) {
  switch (v.kind()) {
    case Kind::Nil:
      // A nil made by NilRecord still carries its record type and reads like "*tmpltest.Teacher";
      // a plain nil has none.
      return v.RecordOf() ? "*" + v.RecordOf()->name : "nil";
    case Kind::Bool:
      return "bool";
    case Kind::Int:
      return "int";
    case Kind::Uint:
      return "uint";
    case Kind::Float:
      return "float64";
    case Kind::String:
      return "string";
    case Kind::URL:
      return "url";
    case Kind::Time:
      return "time";
    case Kind::List:
      return v.ListOf()->name;
    case Kind::Map:
      return v.MapOf()->name;
    case Kind::Record:
      return v.RecordOf()->name;
  }
  return "?";
}

namespace detail {

// The first pass finds the smallest depth per name and how many fields share it; the second keeps
// the unique winners in their original order. An own Name at depth 0 hides a base's at depth 1,
// while two bases that both have ID leave ID unreachable, even if a deeper one exists.
void FinishFields(RecordType& type, const std::vector<FieldEntry>& entries) {
  // A name reaches the shallowest field that has it; two at that depth hide each other.
  std::map<std::string_view, std::pair<int, int>> best;  // name -> depth, count at that depth
  for (const FieldEntry& e : entries) {
    auto [it, added] = best.try_emplace(e.name, e.depth, 1);
    if (added) continue;
    if (e.depth < it->second.first) {
      // Base fields come first in entries, so a shallower one can arrive later; it restarts the
      // count.
      it->second = {e.depth, 1};
    } else if (e.depth == it->second.first) {
      ++it->second.second;
    }
  }
  for (const FieldEntry& e : entries) {
    auto [depth, count] = best[e.name];
    if (e.depth != depth || count != 1) continue;
    type.fields.push_back({e.name, InternName(e.name), e.get});
  }
}

std::string ShortTypeName(const std::string& name) {
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

void AddMethod(RecordType& type, std::string_view name, std::size_t arity,
               std::function<Value(const void*, std::span<const Value>)> call) {
  // Duplicates are not refused: FindMethod returns the first match, so a name added twice reaches
  // its first registration.
  type.methods.push_back({std::string(name), InternName(name), arity, std::move(call)});
}

namespace {

[[noreturn]] void Mismatch(const char* want, const Value& v) {
  if (v.IsNil()) throw ArgumentError(std::string("invalid value; expected ") + want);
  throw ArgumentError(std::string("wrong type for value; expected ") + want + "; got " +
                      TypeName(v));
}

}  // namespace

std::int64_t SignedArg(const Value& v, std::int64_t min, std::int64_t max, const char* want) {
  if (v.kind() == Kind::Int && v.AsInt() >= min && v.AsInt() <= max) return v.AsInt();
  // An unsigned value cannot be below min, so just max is compared, in unsigned arithmetic. For an
  // int8 parameter, 100u passes and 200u is a mismatch.
  if (v.kind() == Kind::Uint && v.AsUint() <= static_cast<std::uint64_t>(max))
    return static_cast<std::int64_t>(v.AsUint());
  Mismatch(want, v);
}

std::uint64_t UnsignedArg(const Value& v, std::uint64_t max, const char* want) {
  if (v.kind() == Kind::Uint && v.AsUint() <= max) return v.AsUint();
  // The sign is tested before the cast, because -1 would turn into the largest 64-bit value and
  // pass for a uint64 parameter.
  if (v.kind() == Kind::Int && v.AsInt() >= 0 && static_cast<std::uint64_t>(v.AsInt()) <= max)
    return static_cast<std::uint64_t>(v.AsInt());
  Mismatch(want, v);
}

// Integers are accepted too; beyond 2^53 the conversion may round.
double FloatArg(const Value& v) {
  switch (v.kind()) {
    case Kind::Float:
      return v.AsFloat();
    case Kind::Int:
      return static_cast<double>(v.AsInt());
    case Kind::Uint:
      return static_cast<double>(v.AsUint());
    default:
      Mismatch("float64", v);
  }
}

bool BoolArg(const Value& v) {
  // There is no truthiness here: a number or text is refused.
  if (v.kind() != Kind::Bool) Mismatch("bool", v);
  return v.AsBool();
}

std::string_view TextArg(const Value& v) {
  if (v.kind() != Kind::String) Mismatch("string", v);
  return v.AsText();
}

std::string_view URLArg(const Value& v) {
  // Plain text is accepted as well; both kinds store their characters the same way, so AsText
  // reads either.
  if (v.kind() != Kind::URL && v.kind() != Kind::String) Mismatch("url", v);
  return v.AsText();
}

}  // namespace detail

}  // namespace lib::tmpl
