#pragma once
// Escaping text for HTML, shared by the template engine and the server's own small pages (the
// redirect note): a leaf with no dependency, so that neither has to include the other.
#include <string>
#include <string_view>

namespace lib::html {

// Element text, RCDATA and quoted attribute values: & < > " ' as entities (&amp; &lt; &gt; &#34;
// &#39;), NUL as U+FFFD; every other byte as it is. Appends to out.
void EscapeHTML(std::string_view in, std::string& out);

// The same, as a new text.
std::string EscapeHTML(std::string_view in);

// Unquoted attribute values: as EscapeHTML, plus every character that would end the value (tab,
// line feed, form feed, carriage return, space, = and `) as a numeric entity. Appends to out.
void EscapeUnquotedAttribute(std::string_view in, std::string& out);

}  // namespace lib::html
