#pragma once
// The executor: walks a compiled instance over the page data.
#include <string>

#include "lib/tmpl/internal/compiled.h"
#include "lib/tmpl/template.h"

namespace lib::tmpl::detail {

// Runs inst with data as "." and "$", appending to out. Throws lib::Error.
void Execute(const Instance* inst, std::string& out, const Value& data, const Limits& limits,
             const Funcs* funcs);

}  // namespace lib::tmpl::detail
