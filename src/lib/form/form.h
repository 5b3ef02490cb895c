#pragma once
// Filling a record from a submitted form.
//
// A record is a struct described with BOOST_DESCRIBE_STRUCT; the public fields of its described
// bases count as its own (base fields first). A form key is split at "." into parts. The first
// part names a field of the record, compared with the field's form key (FormKeys in
// lib/form/keys.h, by default the field's name) under Unicode simple case folding. Further parts
// lead into a nested record, into a std::shared_ptr of one (allocated on the way; one to a const
// record, which others may share, is replaced by a copy first), or, after a decimal index, into an
// element of a std::vector of records (the list is lengthened with empty records up to that index).
// Values convert into std::string (verbatim), whole numbers (decimal; unsigned ones without a
// sign), bool (see ParseBool), system_clock time points (RFC 3339) and std::optional of those.
//
// Failures of single keys are collected, the others still bind, and the outcome reads
//   schema: invalid path "key"                  no such field, a list without an index
//   schema: converter not found for ns.Type     a record as a whole, a field of another type
//   schema: error converting value for "key"    with ". Details: ..." for a time
//   schema: list index too large in "key" ...   one form may add at most kMaxNewRecords records
// followed by " (and 1 other error)" or " (and N other errors)" when more keys failed. Which
// failure leads is not promised. A key that fails changes nothing, an empty value changes
// nothing, and when a key comes several times its last value counts.
//
// Only a request's body is bound, never its URL query. Nothing is kept between calls; every
// call is a binder of its own.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <boost/mp11/algorithm.hpp>

#include "lib/form/keys.h"
#include "lib/form/text.h"
#include "lib/traits.h"

namespace lib::form {

// Keys with their values in the order they came; a key may occur several times. The same type
// as lib::http::Values::Entries(), so a parsed request form can be bound directly.
using Values = std::vector<std::pair<std::string, std::string>>;

// The longest form body that is parsed: 10 MiB.
inline constexpr std::size_t kMaxBodyBytes = 10 * 1024 * 1024;
// How many records one binding may add to lists and pointers together. Without a cap a few
// bytes ("Teachers.99999999.Name=x") would make millions of records.
inline constexpr std::size_t kMaxNewRecords = 1000;

// application/x-www-form-urlencoded: pairs split at "&" and then at the first "="; a pair
// without "=" has an empty value, an empty pair is skipped; "+" stands for a space and %XX for a
// byte. A bad %-escape throws lib::Error ("invalid URL escape \"%zz\"").
Values ParseUrlEncoded(std::string_view text);

// Whether a Content-Type header names application/x-www-form-urlencoded (letter case and
// parameters such as "; charset=UTF-8" aside).
bool IsUrlEncoded(std::string_view content_type);

// The form fields of a request body: none unless the Content-Type is URL-encoded. Throws
// lib::Error when the body is longer than kMaxBodyBytes or has a bad %-escape.
Values ParseFormBody(std::string_view content_type, std::string_view body);

// Binds the values onto the record; nothing on success, else the failure text.
template <class T>
std::optional<std::string> Bind(const Values& values, T& record);

// Binds a request body onto the record, as a page handler does: ParseFormBody, then Bind.
// Every failure (too long, bad escape, a key that did not bind) throws lib::Error with its text.
template <class T>
void BindBody(std::string_view content_type, std::string_view body, T& record);

// --- implementation ----------------------------------------------------------------------------

namespace detail {

enum class Status { kOk, kInvalidPath, kNoConverter, kBadValue, kTooManyRecords };

// The state of one key on its way through the record.
struct Walk {
  std::string_view value;
  bool apply = false;      // false: only find out whether the key binds; change nothing
  std::size_t budget = 0;  // records that may still be added
  std::size_t growth = 0;  // records the key adds
  std::string detail;      // the converter's own message
  std::string type_name;   // the type that has no converter
};

// The first part of a dotted path; `last` when no "." follows it.
struct Step {
  std::string_view part;
  bool last;
  std::string_view rest;
};
Step Split(std::string_view path);

// A decimal list index; an index too large for size_t saturates (no list gets that long).
std::optional<std::size_t> ParseIndex(std::string_view text);

// "orm::Teacher" as "orm.Teacher".
std::string TypeName(const std::type_info& type);

// The distinct keys in the order of their first appearance, each with its last value.
std::vector<std::pair<std::string_view, std::string_view>> LastValues(const Values& values);

class Failures {
 public:
  void Add(Status status, std::string_view key, const Walk& walk);
  std::optional<std::string> Outcome() const;

 private:
  std::string first_;
  std::size_t count_ = 0;
};

[[noreturn]] void Throw(const std::string& message);

template <class M>
inline constexpr bool kRecord =
    std::is_class_v<M>&& boost::describe::has_describe_members<M>::value;

template <class M>
struct Shape {
  static constexpr bool pointer = false, list = false;
};
template <class R>
struct Shape<std::shared_ptr<R>> {
  static constexpr bool pointer = kRecord<std::remove_const_t<R>>, list = false;
};
template <class R, class A>
struct Shape<std::vector<R, A>> {
  static constexpr bool pointer = false, list = kRecord<R>;
};

template <class M>
struct IsSystemTime : std::false_type {};
template <class D>
struct IsSystemTime<std::chrono::time_point<std::chrono::system_clock, D>> : std::true_type {};

template <class M>
inline constexpr bool kNumber =
    std::is_integral_v<M> && !std::is_same_v<M, bool> && !std::is_same_v<M, char> &&
    !std::is_same_v<M, wchar_t> && !std::is_same_v<M, char8_t> && !std::is_same_v<M, char16_t> &&
    !std::is_same_v<M, char32_t>;

template <class M>
constexpr bool Convertible() {
  if constexpr (IsOptional<M>::value) {
    return Convertible<typename M::value_type>();
  } else {
    return std::is_same_v<M, std::string> || std::is_same_v<M, bool> || kNumber<M> ||
           IsSystemTime<M>::value;
  }
}

template <class M>
bool Convert(std::string_view text, M& out, std::string& detail) {
  if constexpr (IsOptional<M>::value) {
    typename M::value_type value{};
    if (!Convert(text, value, detail)) return false;
    out = std::move(value);
  } else if constexpr (std::is_same_v<M, std::string>) {
    out.assign(text);
  } else if constexpr (std::is_same_v<M, bool>) {
    std::optional<bool> value = ParseBool(text);
    if (!value) return false;
    out = *value;
  } else if constexpr (kNumber<M> && std::is_unsigned_v<M>) {
    std::optional<std::uint64_t> value = ParseUnsigned(text);
    if (!value || *value > std::numeric_limits<M>::max()) return false;
    out = static_cast<M>(*value);
  } else if constexpr (kNumber<M>) {
    std::optional<std::int64_t> value = ParseSigned(text);
    if (!value || *value < std::numeric_limits<M>::min() ||
        *value > std::numeric_limits<M>::max()) {
      return false;
    }
    out = static_cast<M>(*value);
  } else {
    static_assert(IsSystemTime<M>::value);
    std::optional<Instant> instant = ParseRfc3339(text, detail);
    if (!instant) return false;
    auto value = ToTimePoint<typename M::duration>(*instant);
    if (!value) {
      detail = "parsing time " + Quote(text) + ": out of the range a time can hold";
      return false;
    }
    out = *value;
  }
  return true;
}

// A whole record named where a value is wanted.
template <class R>
Status Whole(Walk& walk) {
  if (walk.value.empty()) return Status::kOk;
  walk.type_name = TypeName(typeid(R));
  return Status::kNoConverter;
}

// Counts `records` new records against the budget (only while finding out, and only when
// something will be set).
inline bool Grow(Walk& walk, std::size_t records) {
  if (walk.apply || walk.value.empty()) return true;
  if (records > walk.budget - walk.growth) return false;
  walk.growth += records;
  return true;
}

template <class T>
Status Visit(T* record, std::string_view path, Walk& walk);

// `field` is null while finding out beyond what the record holds yet.
template <class M>
Status VisitField(M* field, const Step& step, Walk& walk) {
  if constexpr (kRecord<M>) {
    if (step.last) return Whole<M>(walk);
    return Visit<M>(field, step.rest, walk);
  } else if constexpr (Shape<M>::pointer) {
    using R = std::remove_const_t<typename M::element_type>;
    if (step.last) return Whole<R>(walk);
    const bool missing = field == nullptr || *field == nullptr;
    if (missing && !Grow(walk, 1)) return Status::kTooManyRecords;
    if constexpr (std::is_const_v<typename M::element_type>) {
      // A read-only record may be shared: the field gets a copy of its own to set. Finding out
      // only reads.
      if (!walk.apply)
        return Visit<R>(missing ? nullptr : const_cast<R*>(field->get()), step.rest, walk);
      auto own = missing ? std::make_shared<R>() : std::make_shared<R>(**field);
      *field = own;
      return Visit<R>(own.get(), step.rest, walk);
    } else {
      if (walk.apply && missing) *field = std::make_shared<R>();
      return Visit<R>(field ? field->get() : nullptr, step.rest, walk);
    }
  } else if constexpr (Shape<M>::list) {
    using R = typename M::value_type;
    if (step.last) return Status::kInvalidPath;
    const Step index = Split(step.rest);
    std::optional<std::size_t> at = ParseIndex(index.part);
    if (!at) return Status::kInvalidPath;
    if (index.last) return Whole<R>(walk);
    const std::size_t size = field ? field->size() : 0;
    if (*at >= size) {
      // Capped, so that an index near SIZE_MAX cannot wrap around.
      if (!Grow(walk, std::min(*at - size, kMaxNewRecords) + 1)) return Status::kTooManyRecords;
      if (walk.apply) field->resize(*at + 1);
    }
    return Visit<R>(field && *at < field->size() ? &(*field)[*at] : nullptr, index.rest, walk);
  } else if constexpr (Convertible<M>()) {
    if (!step.last) return Status::kInvalidPath;
    if (walk.value.empty()) return Status::kOk;
    if (walk.apply) {
      Convert(walk.value, *field, walk.detail);
      return Status::kOk;
    }
    M probe{};
    return Convert(walk.value, probe, walk.detail) ? Status::kOk : Status::kBadValue;
  } else {
    if (!step.last) return Status::kInvalidPath;
    return Whole<M>(walk);
  }
}

template <class T>
Status Visit(T* record, std::string_view path, Walk& walk) {
  namespace bd = boost::describe;
  const Step step = Split(path);
  Status status = Status::kInvalidPath;
  bool found = false;
  boost::mp11::mp_for_each<bd::describe_members<T, bd::mod_public | bd::mod_inherited>>(
      [&](auto member) {
        if (found || !EqualFold(step.part, FormKeys<T>::Of(member.name))) return;
        found = true;
        using M = std::remove_reference_t<decltype(std::declval<T&>().*member.pointer)>;
        status = VisitField<M>(record ? &(record->*member.pointer) : nullptr, step, walk);
      });
  return status;
}

}  // namespace detail

template <class T>
std::optional<std::string> Bind(const Values& values, T& record) {
  static_assert(detail::kRecord<T>, "a bound record is described with BOOST_DESCRIBE_STRUCT");
  detail::Failures failures;
  std::size_t budget = kMaxNewRecords;
  for (const auto& [key, value] : detail::LastValues(values)) {
    detail::Walk walk;
    walk.value = value;
    walk.budget = budget;
    // Find out first, so that a key that fails changes nothing.
    const detail::Status status = detail::Visit(&record, key, walk);
    if (status != detail::Status::kOk) {
      failures.Add(status, key, walk);
      continue;
    }
    if (value.empty()) continue;
    walk.apply = true;
    detail::Visit(&record, key, walk);
    budget -= walk.growth;
  }
  return failures.Outcome();
}

template <class T>
void BindBody(std::string_view content_type, std::string_view body, T& record) {
  if (std::optional<std::string> failure = Bind(ParseFormBody(content_type, body), record)) {
    detail::Throw(*failure);
  }
}

}  // namespace lib::form
