#pragma once
// The escaping functions of the template engine, usable on their own. Each appends the escaped
// form of its input to out.
#include <string>
#include <string_view>

namespace lib::tmpl {

// Element text, RCDATA and quoted attribute values: & < > " ' as entities, NUL as U+FFFD.
void EscapeHTML(std::string_view in, std::string& out);

}  // namespace lib::tmpl
