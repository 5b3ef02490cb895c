#pragma once
// How the pages' forms name the records' fields, and the binding of each record, compiled once.
//
// A form fills a field under its own name unless a record gives it a key of its own (the
// activity's form says "class_id" for ClassID). The binder of each record is built in
// record_forms.cpp alone: the records nest each other, so every handler that bound one would
// otherwise compile most of the same binding code again. Include this wherever a record is bound
// (page.h does), so that every binding sees the keys.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "lib/form/form.h"
#include "orm/records.h"

namespace api {

struct FormKey {
  std::string_view field;
  std::string_view key;
};

template <typename T>
inline constexpr std::array<FormKey, 0> kFormKeys{};
template <>
inline constexpr std::array kFormKeys<orm::Teacher> = {FormKey{"MaxDays", "max_days"}};
template <>
inline constexpr std::array kFormKeys<orm::Class> = {FormKey{"CoordinatorID", "coordinator_id"},
                                                     FormKey{"MinuterID", "minuter_id"}};
template <>
inline constexpr std::array kFormKeys<orm::Activity> = {
    FormKey{"ClassID", "class_id"}, FormKey{"TeacherID", "teacher_id"},
    FormKey{"SubjectID", "subject_id"}, FormKey{"Lessons", "lessons"},
    // The form names the activity taught together with; the page makes it the group.
    FormKey{"SharedGroup", "together_with"}};

}  // namespace api

namespace lib::form {

template <class T>
requires requires {
  orm::Entity<T>::name;
}
struct FormKeys<T> {
  static constexpr std::string_view Of(std::string_view field) {
    for (const api::FormKey& k : api::kFormKeys<T>)
      if (k.field == field) return k.key;
    return field;
  }
};

}  // namespace lib::form

extern template std::optional<std::string> lib::form::Bind(const lib::form::Values&, orm::School&);
extern template std::optional<std::string> lib::form::Bind(const lib::form::Values&, orm::Subject&);
extern template std::optional<std::string> lib::form::Bind(const lib::form::Values&, orm::Teacher&);
extern template std::optional<std::string> lib::form::Bind(const lib::form::Values&, orm::Class&);
extern template std::optional<std::string> lib::form::Bind(const lib::form::Values&,
                                                           orm::Activity&);
