#pragma once
// The JSON form of a record described with BOOST_DESCRIBE_STRUCT, as in-page scripts read it:
//
// - an object with one member per field, named as the field, in declaration order; the fields
//   of public bases stand in the object itself, at the place of the base (bases first);
// - integers are numbers, booleans true/false, texts strings (raw; the writer escapes them);
// - a time point is an RFC 3339 string in the given zone, with a fraction of a second only when
//   it is not zero. The default-constructed time point is a record's unset time and is written
//   as the zero time "0001-01-01T00:00:00Z", whatever the zone;
// - an empty std::optional or pointer is null, otherwise its value;
// - a list is an array, and null when empty: a record cannot tell a list that was never filled
//   from one that was filled with nothing, and the unfilled case is the common one;
// - a nested record is an object of the same form, also when all its fields are zero;
// - a field its record kind hides (Hidden in lib/json/hidden.h) is left out.
//
// Types outside these are refused at compile time.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <boost/describe/bases.hpp>
#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <boost/json/value.hpp>
#include <boost/mp11/algorithm.hpp>

#include "lib/json/hidden.h"
#include "lib/time/rfc3339.h"
#include "lib/traits.h"

namespace lib::json {

using Time = std::chrono::system_clock::time_point;

using Zone = lib::time::Zone;

// "2024-02-29T13:05:00Z", "2024-02-29T14:05:00.25+01:00"; the zero time for Time{}.
std::string RFC3339(Time t, Zone zone);

template <class T>
boost::json::value FromRecord(const T& value, Zone zone);

namespace detail {

template <class T>
inline constexpr bool kNullable = IsOptional<T>::value || IsSmartPtr<T>::value;

template <class T>
inline constexpr bool kDescribed = boost::describe::has_describe_members<T>::value;

template <class T>
void AddFields(const T& record, Zone zone, boost::json::object& out) {
  using namespace boost::describe;
  boost::mp11::mp_for_each<describe_bases<T, mod_public>>([&](auto base) {
    using B = typename decltype(base)::type;
    AddFields(static_cast<const B&>(record), zone, out);
  });
  boost::mp11::mp_for_each<describe_members<T, mod_public>>([&](auto member) {
    if (!Hidden<T>::Of(member.name)) out[member.name] = FromRecord(record.*member.pointer, zone);
  });
}

template <class T>
inline constexpr bool kUnsupported = false;

}  // namespace detail

template <class T>
boost::json::value FromRecord(const T& value, Zone zone) {
  if constexpr (std::is_same_v<T, bool>) {
    return value;
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (std::is_signed_v<T>) {
      return static_cast<std::int64_t>(value);
    } else {
      return static_cast<std::uint64_t>(value);
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<double>(value);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return boost::json::string(std::string_view(value));
  } else if constexpr (std::is_same_v<T, Time>) {
    return boost::json::string(RFC3339(value, zone));
  } else if constexpr (detail::kNullable<T>) {
    if (!value) return nullptr;
    return FromRecord(*value, zone);
  } else if constexpr (IsVector<T>::value) {
    if (value.empty()) return nullptr;
    boost::json::array out;
    out.reserve(value.size());
    for (const auto& element : value) out.push_back(FromRecord(element, zone));
    return out;
  } else if constexpr (detail::kDescribed<T>) {
    boost::json::object out;
    detail::AddFields(value, zone, out);
    return out;
  } else {
    static_assert(detail::kUnsupported<T>, "no JSON form for this type");
  }
}

}  // namespace lib::json
