#pragma once
// The escaping functions of the template engine, usable on their own. Each appends the escaped
// form of its input to out.
#include "lib/html/html.h"

namespace lib::tmpl {

// Element text, RCDATA and quoted attribute values: & < > " ' as entities, NUL as U+FFFD.
using lib::html::EscapeHTML;

}  // namespace lib::tmpl
