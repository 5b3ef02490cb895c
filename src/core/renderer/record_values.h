#pragma once
// The template engine's description of every record (with the teacher's questions as methods a
// template may call, {{.HasClass "1A"}}) is built once, in record_values.cpp: a new record gets
// its line here and there, and a record's template methods are registered there. Include this
// wherever records become template values (renderer.h does), so that no file compiles a
// description of its own without the methods.
#include "lib/tmpl/record_type.h"
#include "orm/records.h"

extern template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::Model>();
extern template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::Credential>();
extern template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::Teacher>();
extern template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::School>();
extern template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::Subject>();
extern template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::Class>();
extern template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::Student>();
extern template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::Activity>();
extern template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::Department>();
extern template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::Issue>();
extern template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::TheBoss>();
extern template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::Administrative>();
extern template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::Director>();
