#pragma once
// How the form binder and the template engine see the records: the form keys of their own, and
// the teacher's questions as methods a template may call ({{.HasClass "1A"}}). records.h
// includes this, so every user of the records sees both.
#include <string_view>

#include "lib/form/keys.h"
#include "lib/tmpl/reflect.h"
#include "orm/records.h"

namespace lib::form {

template <class T>
requires requires {
  orm::Entity<T>::form_keys;
}
struct FormKeys<T> {
  static constexpr std::string_view Of(std::string_view field) { return orm::FormKeyOf<T>(field); }
};

}  // namespace lib::form

namespace lib::tmpl {

template <>
struct Methods<orm::Teacher> {
  static void Register(MethodTable<orm::Teacher>& m) {
    m.Add("GetSubjectsByClassID", &orm::Teacher::GetSubjectsByClassID)
        .Add("IsCoordinator", &orm::Teacher::IsCoordinator)
        .Add("IsMinuter", &orm::Teacher::IsMinuter)
        .Add("IsCoordinatorInClass", &orm::Teacher::IsCoordinatorInClass)
        .Add("HasClass", &orm::Teacher::HasClass)
        .Add("HasSubject", &orm::Teacher::HasSubject)
        .Add("HasSubjectInClass", &orm::Teacher::HasSubjectInClass);
  }
};

}  // namespace lib::tmpl
