/*
 * The five explicit instantiations here answer the header's extern template declarations one for
 * one; a record declared there but not instantiated here fails to link.
 */
#include "core/api/record_forms.h"

template std::optional<std::string> lib::form::Bind(const lib::form::Values&, orm::School&);
template std::optional<std::string> lib::form::Bind(const lib::form::Values&, orm::Subject&);
template std::optional<std::string> lib::form::Bind(const lib::form::Values&, orm::Teacher&);
template std::optional<std::string> lib::form::Bind(const lib::form::Values&, orm::Class&);
template std::optional<std::string> lib::form::Bind(const lib::form::Values&, orm::Activity&);
