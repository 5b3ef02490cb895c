#pragma once
// The escapers the contextual escaper picks for an action, one per context.
#include <string>
#include <string_view>

#include "lib/tmpl/escape.h"

namespace lib::tmpl::detail {

// Put where a value was refused, so that it shows in the page and breaks nothing.
inline constexpr std::string_view kRefused = "ZgotmplZ";

// Unquoted attribute values: as EscapeHTML, plus every character that would end the value. An
// empty value would let the next attribute become this one's value, so it is refused.
void EscapeUnquoted(std::string_view in, std::string& out);

// True when the URL has no scheme, or http, https or mailto.
bool URLSchemeAllowed(std::string_view url);
// Percent-encodes what may not stand in a URL; keeps reserved characters and valid escapes.
void NormalizeURL(std::string_view in, std::string& out);
// A srcset list: each comma-separated candidate's URL filtered (unless trusted) and normalised
// on its own, its descriptor kept; a candidate with a refused URL or an odd descriptor becomes
// "#ZgotmplZ".
void FilterSrcset(std::string_view in, bool trusted, std::string& out);
// Percent-encodes all but the unreserved characters: a query component.
void EscapeURLComponent(std::string_view in, std::string& out);

// Inside a JavaScript string literal.
void EscapeJSString(std::string_view in, std::string& out);
// Inside the text of a JavaScript template literal: also '$' and '{' escaped, so that no "${"
// can start, even after a '$' of the template's text.
void EscapeJSTemplate(std::string_view in, std::string& out);
// Inside a JavaScript regular expression literal.
void EscapeJSRegexp(std::string_view in, std::string& out);

// A CSS value in code position: words, numbers, colours; anything else is refused.
void FilterCSSValue(std::string_view in, std::string& out);
// Inside a CSS string.
void EscapeCSSString(std::string_view in, std::string& out);

// An attribute name made by a value: plain names only (no event handler, style or URL).
void FilterHTMLName(std::string_view in, std::string& out);

// The template functions urlquery and js.
void QueryEscape(std::string_view in, std::string& out);
void JSEscape(std::string_view in, std::string& out);

}  // namespace lib::tmpl::detail
