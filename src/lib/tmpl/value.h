#pragma once
// What a template sees of the page data: a small, copyable view. A value of a record, list or map
// points into the caller's data and copies nothing; values made while rendering (a method's
// result, a printf text) own their storage through a shared holder, so they stay valid wherever
// a variable carries them. Making a value from a C++ type is in lib/tmpl/reflect.h.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace lib::tmpl {

// A URL that the program itself built (a form's target). URL attributes take it without the
// scheme filter; it is still escaped for the attribute it lands in.
struct TrustedURL {
  std::string url;
};

enum class Kind : std::uint8_t {
  Nil,
  Bool,
  Int,
  Uint,
  Float,
  String,
  URL,
  Time,
  List,
  Map,
  Record
};

class Value;
struct RecordType;
struct ListType;
struct MapType;

// A non-owning reference to a callable, for visits that must not allocate.
template <class Sig>
class FunctionRef;
template <class R, class... A>
class FunctionRef<R(A...)> {
 public:
  template <class F>
  FunctionRef(F& f)  // NOLINT: implicit by design
      : obj_(static_cast<void*>(std::addressof(f))),
        call_([](void* o, A... a) -> R { return (*static_cast<F*>(o))(static_cast<A>(a)...); }) {}
  R operator()(A... a) const { return call_(obj_, static_cast<A>(a)...); }

 private:
  void* obj_;
  R (*call_)(void*, A...);
};

class Value {
 public:
  using Time = std::chrono::system_clock::time_point;

  Value() = default;  // nil

  static Value Bool(bool b) {
    Value v(Kind::Bool);
    v.b_ = b;
    return v;
  }
  static Value Int(std::int64_t i) {
    Value v(Kind::Int);
    v.i_ = i;
    return v;
  }
  static Value Uint(std::uint64_t u) {
    Value v(Kind::Uint);
    v.u_ = u;
    return v;
  }
  static Value Float(double f) {
    Value v(Kind::Float);
    v.f_ = f;
    return v;
  }
  // A view: the text must outlive the value (page data does).
  static Value Text(std::string_view s) {
    Value v(Kind::String);
    v.s_ = s.data();
    v.n_ = s.size();
    return v;
  }
  static Value OwnedText(std::string s);
  static Value URL(std::string_view s) {
    Value v = Text(s);
    v.kind_ = Kind::URL;
    return v;
  }
  static Value TimeAt(Time t) {
    Value v(Kind::Time);
    v.i_ = t.time_since_epoch().count();
    return v;
  }
  static Value List(const void* list, const ListType* type) {
    Value v(Kind::List);
    v.p_ = list;
    v.type_ = type;
    return v;
  }
  static Value OwnedList(std::vector<Value> items);
  // A null map is an absent map: empty, and every lookup yields the zero value.
  static Value Map(const void* map, const MapType* type) {
    Value v(Kind::Map);
    v.p_ = map;
    v.type_ = type;
    return v;
  }
  static Value Record(const void* record, const RecordType* type) {
    Value v(Kind::Record);
    v.p_ = record;
    v.type_ = type;
    return v;
  }
  // An empty reference to a record of a known type: nil, but reading a field names the type.
  static Value NilRecord(const RecordType* type) {
    Value v;
    v.type_ = type;
    return v;
  }

  Kind kind() const { return kind_; }
  bool IsNil() const { return kind_ == Kind::Nil; }
  bool AsBool() const { return b_; }
  std::int64_t AsInt() const { return i_; }
  std::uint64_t AsUint() const { return u_; }
  double AsFloat() const { return f_; }
  std::string_view AsText() const { return {s_, n_}; }  // String and URL
  Time AsTime() const { return Time(Time::duration(i_)); }
  const void* Pointer() const { return p_; }  // List, Map, Record
  const ListType* ListOf() const { return static_cast<const ListType*>(type_); }
  const MapType* MapOf() const { return static_cast<const MapType*>(type_); }
  const RecordType* RecordOf() const { return static_cast<const RecordType*>(type_); }

  // The holder that keeps the pointed-to data alive, empty for page data.
  const std::shared_ptr<const void>& Owner() const { return owner_; }
  Value& KeepAlive(std::shared_ptr<const void> owner) {
    owner_ = std::move(owner);
    return *this;
  }

 private:
  explicit Value(Kind kind) : kind_(kind) {}

  Kind kind_ = Kind::Nil;
  union {
    std::int64_t i_ = 0;
    bool b_;
    std::uint64_t u_;
    double f_;
    const char* s_;
    const void* p_;
  };
  std::size_t n_ = 0;
  const void* type_ = nullptr;
  std::shared_ptr<const void> owner_;
};

// A list: std::vector of anything a value can be made of.
struct ListType {
  std::string name;
  std::size_t (*size)(const void* list);
  Value (*at)(const void* list, std::size_t i);
};

// A map with integer or text keys, visited in key order.
struct MapType {
  std::string name;
  Kind key;  // Int, Uint or String
  std::size_t (*size)(const void* map);
  // The key has the map's key kind already.
  bool (*find)(const void* map, const Value& key, Value* found);
  // Visits the entries in key order while visit returns true.
  void (*each)(const void* map, FunctionRef<bool(const Value&, const Value&)> visit);
  Value (*zero)();
};

// Raised by a method's argument conversion; the executor words it as a type mismatch.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RecordType {
  struct Field {
    std::string name;
    std::uint32_t id;
    Value (*get)(const void* record);
  };
  struct Method {
    std::string name;
    std::uint32_t id;
    std::size_t arity;
    std::function<Value(const void* record, std::span<const Value> args)> call;
  };

  struct Part {
    std::string name;
    Value (*get)(const void* record);
  };

  std::string name;
  // A number no other record type has, never 0: what a template's names remember a type by.
  std::uint32_t serial = NextSerial();
  // Every field a template can name, those of the bases first, in declaration order.
  std::vector<Field> fields;
  // What printing shows: each base as a nested record (named after its type), then the
  // record's own fields.
  std::vector<Part> parts;
  std::vector<Method> methods;

  static std::uint32_t NextSerial();

  const Field* FindField(std::uint32_t id) const {
    for (const Field& f : fields)
      if (f.id == id) return &f;
    return nullptr;
  }
  const Method* FindMethod(std::uint32_t id) const {
    for (const Method& m : methods)
      if (m.id == id) return &m;
    return nullptr;
  }
};

// A process-wide number for a field or method name, so lookups compare integers.
std::uint32_t InternName(std::string_view name);

// "orm.Teacher" for orm::Teacher: the name messages give a C++ type.
std::string TypeNameOf(const std::type_info& type);

// The name of a value's type as messages show it ("string", "int", "orm.Teacher", ...).
std::string TypeName(const Value& v);

}  // namespace lib::tmpl
