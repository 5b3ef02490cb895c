/*
 * Maps C++ types to Values at compile time and lets the engine walk them at run time through
 * type-erased pointers. ValueOf picks a Value factory by static type; for a record, list or map it
 * pairs the object's address with a descriptor from RecordTypeOf, ListTypeOf or MapTypeOf. A
 * descriptor is built on first use and holds functions taking const void*, which cast back to the
 * C++ type and call ValueOf on what they reach, so data is converted one level at a time.
 * Registered methods take the same route in reverse: ArgAs turns Values into C++ arguments, and
 * ResultValue turns the result into a Value that can outlive the call.
 */
#pragma once
// Values of C++ data without hand-written code per record. A record is a struct described with
// BOOST_DESCRIBE_STRUCT; the fields of its public bases count as its own (base fields first), as
// if embedded. Supported field types: texts, integers, booleans, floats, time points, TrustedURL,
// std::optional / std::shared_ptr / std::unique_ptr / pointers (empty means nil), std::vector of
// any of these, std::map with integer or text keys, and nested described records.
//
// Methods a template may call on a record are registered beside the record type:
//
//   template <>
//   struct lib::tmpl::Methods<orm::Teacher> {
//     static void Register(lib::tmpl::MethodTable<orm::Teacher>& m) {
//       m.Add("HasClass", &orm::Teacher::HasClass)
//           .Add("IsCoordinator", [](const orm::Teacher& t) { return t.IsCoordinator(); });
//     }
//   };
//
// Declare the specialisation in the record's own header, right after the record, so that every
// file that makes values of the record sees it. A method is a member function of the record
// (const, or not: then it runs on a copy) or a callable taking the record first. Its arguments
// may be texts, integers, booleans, floats or Values; it returns a value of any supported type.
// A lib::Error it throws ends the rendering.
#include <boost/describe/bases.hpp>
#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <boost/mp11/algorithm.hpp>

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/tmpl/value.h"
#include "lib/traits.h"

namespace lib::tmpl {

// Specialise with `static void Register(MethodTable<T>&)` to give T methods.
template <class T>
struct Methods {};

template <class T>
class MethodTable;

// A view of v: nothing is copied, v must outlive the value.
template <class T>
Value ValueOf(const T& v);

// A value that owns v.
template <class T>
Value OwnedValueOf(T v);

namespace detail {

// Tested last in ValueOf, after the scalar, pointer and container branches, so a type must carry a
// Boost.Describe description to be accepted there.
template <class T>
inline constexpr bool kIsRecord = boost::describe::has_describe_members<T>::value;

// Declared ahead because NilOf, GetBase and ValueOf name these before their bodies appear, and
// records can refer to each other in a cycle.
template <class T>
const RecordType* RecordTypeOf();
template <class L>
const ListType* ListTypeOf();
template <class M>
const MapType* MapTypeOf();

// Helpers that need no template, in value.cpp.
struct FieldEntry {
  // Points at the static string in the Boost.Describe descriptor, so entries can be copied and
  // used as string_view keys without owning text.
  const char* name;
  Value (*get)(const void*);
  // 0 for the record's own fields, 1 for those of a direct base, and one more for each further
  // level.
  int depth;
};
void FinishFields(RecordType& type, const std::vector<FieldEntry>& entries);
std::string ShortTypeName(const std::string& name);  // "Model" for "orm.Model"
void AddMethod(RecordType& type, std::string_view name, std::size_t arity,
               std::function<Value(const void*, std::span<const Value>)> call);
std::int64_t SignedArg(const Value& v, std::int64_t min, std::int64_t max, const char* want);
std::uint64_t UnsignedArg(const Value& v, std::uint64_t max, const char* want);
double FloatArg(const Value& v);
bool BoolArg(const Value& v);
std::string_view TextArg(const Value& v);
std::string_view URLArg(const Value& v);

// Builds the name used for list and map types and in argument errors, recursing into element
// types: std::map<std::uint64_t, std::string> gives "map[uint64]string". bool is tested first
// because it also counts as an integral type and would otherwise come out as "uint8".
template <class T>
std::string NameOf() {
  if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (std::is_integral_v<T>) {
    return (std::is_signed_v<T> ? "int" : "uint") + std::to_string(sizeof(T) * 8);
  } else if constexpr (std::is_floating_point_v<T>) {
    return "float64";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<T, TrustedURL>) {
    return "url";
  } else if constexpr (std::is_same_v<T, Value::Time>) {
    return "time";
  } else if constexpr (IsVector<T>::value) {
    return "[]" + NameOf<typename T::value_type>();
  } else if constexpr (IsMap<T>::value) {
    return "map[" + NameOf<typename T::key_type>() + "]" + NameOf<typename T::mapped_type>();
  } else if constexpr (IsOptional<T>::value) {
    return "*" + NameOf<typename T::value_type>();
  } else if constexpr (IsSmartPtr<T>::value) {
    return "*" + NameOf<std::remove_cv_t<typename T::element_type>>();
  } else {
    return TypeNameOf(typeid(T));
  }
}
// Chooses what an empty optional or pointer looks like. A record stays nil but keeps its type for
// messages, a map becomes an absent map of kind Map rather than nil, and other types give a plain
// nil.
template <class T>
Value NilOf() {
  if constexpr (kIsRecord<T>) {
    return Value::NilRecord(RecordTypeOf<T>());
  } else if constexpr (IsMap<T>::value) {
    return Value::Map(nullptr, MapTypeOf<T>());
  } else {
    return Value();
  }
}

// p must be the address of a T, exactly the type the descriptor was built for. D::pointer may
// belong to a base of T; the language then adjusts the address, which is why inherited fields need
// no getter of their own.
template <class T, class D>
Value GetMember(const void* p) {
  return ValueOf(static_cast<const T*>(p)->*D::pointer);
}

template <class T, class B>
Value GetBase(const void* p) {
  // Casts in two steps: to T, the type p really points to, then to B. A second base such as
  // Credential in Teacher lies at another offset, so casting p straight to B would read the wrong
  // bytes.
  return Value::Record(static_cast<const B*>(static_cast<const T*>(p)), RecordTypeOf<B>());
}

// Walks T's bases depth first and then its own members, while the getters stay bound to Top, the
// record whose address they will receive. Duplicate names are kept here with their depth;
// FinishFields decides which survive.
template <class Top, class T>
void CollectFields(std::vector<FieldEntry>& out, int depth) {
  namespace bd = boost::describe;
  boost::mp11::mp_for_each<bd::describe_bases<T, bd::mod_public>>(
      [&](auto base) { CollectFields<Top, typename decltype(base)::type>(out, depth + 1); });
  boost::mp11::mp_for_each<bd::describe_members<T, bd::mod_public>>([&](auto member) {
    using D = decltype(member);
    out.push_back({D::name, &GetMember<Top, D>, depth});
  });
}

// Converts one template argument to the parameter type P, throwing ArgumentError when the kind or
// range does not fit. bool is tested before the integers since it is integral too.
template <class P>
P ArgAs(const Value& v) {
  if constexpr (std::is_same_v<P, Value>) {
    return v;
  } else if constexpr (std::is_same_v<P, bool>) {
    return BoolArg(v);
  } else if constexpr (std::is_integral_v<P> && std::is_signed_v<P>) {
    // The limits of P go along so that the narrowing cast cannot change the number: for
    // std::int8_t, 127 passes and 128 is refused. The temporary name lives until the call ends,
    // long enough for the error text to copy it.
    return static_cast<P>(SignedArg(v, std::numeric_limits<P>::min(), std::numeric_limits<P>::max(),
                                    NameOf<P>().c_str()));
  } else if constexpr (std::is_integral_v<P>) {
    return static_cast<P>(UnsignedArg(v, std::numeric_limits<P>::max(), NameOf<P>().c_str()));
  } else if constexpr (std::is_floating_point_v<P>) {
    return static_cast<P>(FloatArg(v));
  } else if constexpr (std::is_same_v<P, std::string> || std::is_same_v<P, std::string_view>) {
    // A std::string copies the characters; a std::string_view refers to the argument's own
    // storage, so a method must not keep it after returning.
    return P(TextArg(v));
  } else if constexpr (std::is_same_v<P, TrustedURL>) {
    return TrustedURL{std::string(URLArg(v))};
  } else {
    // The condition depends on P, so it fails only when this branch is instantiated, not when the
    // template is parsed.
    static_assert(sizeof(P) == 0, "unsupported method argument type");
  }
}

// Results are often temporaries, so a plain view of them would dangle. Texts and compound results
// move into a shared holder, while numbers and times are stored in the Value itself. A returned
// std::string_view or raw pointer is held as such, so what it refers to must live elsewhere.
template <class R>
Value ResultValue(R&& r) {
  using D = std::decay_t<R>;
  static_assert(!std::is_void_v<D>, "a template method must return a value");
  if constexpr (std::is_same_v<D, Value>) {
    return std::forward<R>(r);
  } else if constexpr (std::is_same_v<D, std::string>) {
    return Value::OwnedText(std::forward<R>(r));
  } else if constexpr (std::is_arithmetic_v<D> || std::is_enum_v<D> ||
                       std::is_same_v<D, Value::Time>) {
    return ValueOf(r);
  } else {
    return OwnedValueOf(D(std::forward<R>(r)));
  }
}

// An empty tag that carries a parameter list as a type, so that Register can deduce A... from a
// function argument.
template <class... A>
struct Args {};

// Splits a member function pointer into its parameters and constness. Since noexcept is part of
// the function type, those forms need their own specialisations, which inherit from the plain
// ones.
template <class F>
struct MemberSig;
template <class R, class C, class... A>
struct MemberSig<R (C::*)(A...) const> {
  using Params = Args<A...>;
  static constexpr bool kConst = true;
};
template <class R, class C, class... A>
struct MemberSig<R (C::*)(A...) const noexcept> : MemberSig<R (C::*)(A...) const> {};
template <class R, class C, class... A>
struct MemberSig<R (C::*)(A...)> {
  using Params = Args<A...>;
  static constexpr bool kConst = false;
};
template <class R, class C, class... A>
struct MemberSig<R (C::*)(A...) noexcept> : MemberSig<R (C::*)(A...)> {};

// A callable whose first parameter is the record.
template <class F>
struct CallableSig : CallableSig<decltype(&F::operator())> {};
template <class R, class L, class S, class... A>
struct CallableSig<R (L::*)(S, A...) const> {
  using Params = Args<A...>;
};
template <class R, class L, class S, class... A>
struct CallableSig<R (L::*)(S, A...)> {
  using Params = Args<A...>;
};
template <class R, class S, class... A>
struct CallableSig<R (*)(S, A...)> {
  using Params = Args<A...>;
};

// Nothing here compares args.size() with the parameter count, so the caller must pass exactly the
// arity recorded by AddMethod. References are decayed, so a const std::string& parameter binds to
// a temporary that lives until ResultValue has finished with the result.
template <class T, class Invoke, class... A, std::size_t... I>
Value CallWith(const Invoke& invoke, const T& self, [[maybe_unused]] std::span<const Value> args,
               std::index_sequence<I...>) {
  return ResultValue(invoke(self, ArgAs<std::decay_t<A>>(args[I])...));
}

// Erases T and the signature behind a std::function. The recorded arity leaves out the record
// itself: HasClass(name) has arity 1.
template <class T, class Invoke, class... A>
void Register(RecordType& type, std::string_view name, Invoke invoke, Args<A...>) {
  AddMethod(type, name, sizeof...(A),
            [invoke = std::move(invoke)](const void* self, std::span<const Value> args) {
              return CallWith<T, Invoke, A...>(invoke, *static_cast<const T*>(self), args,
                                               std::index_sequence_for<A...>{});
            });
}

template <class T>
RecordType BuildRecordType();

}  // namespace detail

// Lives only while BuildRecordType runs and writes straight into the descriptor under
// construction, so it must not be kept after Methods<T>::Register returns.
template <class T>
class MethodTable {
 public:
  explicit MethodTable(RecordType& type) : type_(type) {}

  template <class F>
  MethodTable& Add(std::string_view name, F f) {
    if constexpr (std::is_member_function_pointer_v<F>) {
      using Sig = detail::MemberSig<F>;
      if constexpr (Sig::kConst) {
        detail::Register<T>(
            type_, name, [f](const T& self, auto&&... a) { return (self.*f)(a...); },
            typename Sig::Params{});
      } else {
        detail::Register<T>(
            type_, name,
            [f](const T& self, auto&&... a) {
              // The method may change its object, so it works on a copy and the page data stays as
              // it was, at the cost of copying the record for each call. The lambda's deduced
              // return type drops references, so a returned reference is copied out before the
              // copy is destroyed.
              T copy = self;
              return (copy.*f)(a...);
            },
            typename Sig::Params{});
      }
    } else {
      detail::Register<T>(
          type_, name, [f](const T& self, auto&&... a) { return f(self, a...); },
          typename detail::CallableSig<F>::Params{});
    }
    return *this;
  }

 private:
  RecordType& type_;
};

namespace detail {

// Fills fields, parts and methods in turn. Just the addresses of getters are stored, so records
// that contain each other, like Class and Teacher, do not re-enter each other's initialisation.
template <class T>
RecordType BuildRecordType() {
  namespace bd = boost::describe;
  RecordType type;
  type.name = TypeNameOf(typeid(T));
  std::vector<FieldEntry> entries;
  CollectFields<T, T>(entries, 0);
  FinishFields(type, entries);
  boost::mp11::mp_for_each<bd::describe_bases<T, bd::mod_public>>([&](auto base) {
    using B = typename decltype(base)::type;
    type.parts.push_back({ShortTypeName(TypeNameOf(typeid(B))), &GetBase<T, B>});
  });
  boost::mp11::mp_for_each<bd::describe_members<T, bd::mod_public>>([&](auto member) {
    using D = decltype(member);
    type.parts.push_back({D::name, &GetMember<T, D>});
  });
  // Records without a specialisation of Methods simply get no methods. Those registered for a base
  // are not inherited, as only Methods<T> is consulted. Register runs while the static in
  // RecordTypeOf<T> is being initialised, so it must not ask for that same descriptor.
  if constexpr (requires(MethodTable<T> & table) { Methods<T>::Register(table); }) {
    MethodTable<T> table(type);
    Methods<T>::Register(table);
  }
  return type;
}

template <class T>
const RecordType* RecordTypeOf() {
  // The language initialises a local static once even when threads race, so a type has one
  // descriptor at a stable address that Values can point to.
  static const RecordType type = BuildRecordType<T>();
  return &type;
}

template <class L>
std::size_t ListSize(const void* p) {
  return static_cast<const L*>(p)->size();
}
// There is no bounds check: i must be below ListSize. The result views the element in place and
// carries no owner.
template <class L>
Value ListAt(const void* p, std::size_t i) {
  const L& list = *static_cast<const L*>(p);
  // std::vector<bool> packs its bits and has no bool object to refer to, so the bit is read by
  // value.
  if constexpr (std::is_same_v<typename L::value_type, bool>) {
    return Value::Bool(list[i]);
  } else {
    return ValueOf(list[i]);
  }
}
template <class L>
const ListType* ListTypeOf() {
  static const ListType type{NameOf<L>(), &ListSize<L>, &ListAt<L>};
  return &type;
}

template <class M>
std::size_t MapSize(const void* p) {
  // Dereferences p, as MapFind and MapEach do, so the null pointer of an absent map has to be
  // handled before calling.
  return static_cast<const M*>(p)->size();
}
// Leaves *found untouched when it returns false. The key is read without checking its kind, so it
// must already have the kind in MapType::key.
template <class M>
bool MapFind(const void* p, const Value& key, Value* found) {
  const M& map = *static_cast<const M*>(p);
  using K = typename M::key_type;
  typename M::const_iterator it;
  if constexpr (std::is_same_v<K, std::string>) {
    // A transparent comparator can search by string_view; otherwise a temporary std::string has to
    // be built for the lookup.
    if constexpr (requires { typename M::key_compare::is_transparent; }) {
      it = map.find(key.AsText());
    } else {
      it = map.find(std::string(key.AsText()));
    }
  } else if constexpr (std::is_signed_v<K>) {
    std::int64_t k = key.AsInt();
    // A key outside K cannot be in the map, and casting it first could hit a wrong entry: 300 cast
    // to an 8-bit key becomes 44.
    if (k < std::numeric_limits<K>::min() || k > std::numeric_limits<K>::max()) return false;
    it = map.find(static_cast<K>(k));
  } else {
    std::uint64_t k = key.AsUint();
    if (k > std::numeric_limits<K>::max()) return false;
    it = map.find(static_cast<K>(k));
  }
  if (it == map.end()) return false;
  *found = ValueOf(it->second);
  return true;
}
template <class M>
void MapEach(const void* p, FunctionRef<bool(const Value&, const Value&)> visit) {
  for (const auto& [k, v] : *static_cast<const M*>(p))
    if (!visit(ValueOf(k), ValueOf(v))) return;
}
template <class M>
Value MapZero() {
  // Static because the returned Value may point into it, as it does for a text, list or record.
  static const typename M::mapped_type zero{};
  return ValueOf(zero);
}
template <class M>
const MapType* MapTypeOf() {
  using K = typename M::key_type;
  static_assert(
      std::is_same_v<K, std::string> || (std::is_integral_v<K> && !std::is_same_v<K, bool>),
      "map keys must be texts or integers");
  // Tells the caller which kind to convert a key to before calling find.
  constexpr Kind key = std::is_same_v<K, std::string> ? Kind::String
                       : std::is_signed_v<K>          ? Kind::Int
                                                      : Kind::Uint;
  static const MapType type{NameOf<M>(), key, &MapSize<M>, &MapFind<M>, &MapEach<M>, &MapZero<M>};
  return &type;
}

}  // namespace detail

// The order of the branches matters: a type goes to the first one that fits. Pointers and
// optionals are followed, recursively if nested, so the result describes the target and not the
// pointer.
template <class T>
Value ValueOf(const T& v) {
  using namespace detail;
  if constexpr (std::is_same_v<T, Value>) {
    return v;
  } else if constexpr (std::is_same_v<T, bool>) {
    return Value::Bool(v);
  } else if constexpr (std::is_enum_v<T>) {
    // The cast makes a temporary, which is fine because the number is copied into the Value.
    return ValueOf(static_cast<std::underlying_type_t<T>>(v));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return Value::Int(v);
  } else if constexpr (std::is_integral_v<T>) {
    return Value::Uint(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    return Value::Float(static_cast<double>(v));
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    return Value::Text(v);
  } else if constexpr (std::is_same_v<T, const char*>) {
    // Must precede the general pointer branch, which would dereference it and yield one character
    // as a number. The pointer must not be null.
    return Value::Text(v);
  } else if constexpr (std::is_same_v<T, TrustedURL>) {
    return Value::URL(v.url);
  } else if constexpr (std::is_same_v<T, Value::Time>) {
    return Value::TimeAt(v);
  } else if constexpr (IsOptional<T>::value) {
    return v ? ValueOf(*v) : NilOf<typename T::value_type>();
  } else if constexpr (IsSmartPtr<T>::value) {
    // Takes no share in the ownership: the smart pointer has to keep its target alive for as long
    // as the Value is used.
    return v ? ValueOf(*v) : NilOf<std::remove_cv_t<typename T::element_type>>();
  } else if constexpr (std::is_pointer_v<T>) {
    return v ? ValueOf(*v) : NilOf<std::remove_cv_t<std::remove_pointer_t<T>>>();
  } else if constexpr (IsVector<T>::value) {
    return Value::List(&v, ListTypeOf<T>());
  } else if constexpr (IsMap<T>::value) {
    return Value::Map(&v, MapTypeOf<T>());
  } else if constexpr (kIsRecord<T>) {
    return Value::Record(&v, RecordTypeOf<T>());
  } else {
    static_assert(sizeof(T) == 0, "lib::tmpl::ValueOf: unsupported type");
  }
}

template <class T>
Value OwnedValueOf(T v) {
  // v moves into its holder before the view is made, because the view stores an address that a
  // later move would leave behind. Elements read from the result through ListAt or GetMember carry
  // no owner, so code keeping them longer must pass the holder on.
  auto holder = std::make_shared<const T>(std::move(v));
  Value out = ValueOf(*holder);
  out.KeepAlive(std::move(holder));
  return out;
}

}  // namespace lib::tmpl
