#pragma once
// The one thing the form binder cannot read from a record's description: a field's form key
// when it is not the field's own name. A model library specialises FormKeys for its records
// (a constrained partial specialisation may cover all of them at once):
//
//   namespace lib::form {
//   template <class T> requires requires { my::Entity<T>::form_keys; }
//   struct FormKeys<T> {
//     static std::string_view Of(std::string_view field) { return my::FormKeyOf<T>(field); }
//   };
//   }
//
// The specialisation has to be visible wherever lib::form::Bind is used on those records, so
// it belongs in (or is included by) the header that declares them. For a field inherited from
// a base, Of is asked on the record being bound, with the field's name.
#include <string_view>

namespace lib::form {

template <class T>
struct FormKeys {
  static constexpr std::string_view Of(std::string_view field) { return field; }
};

}  // namespace lib::form
