#pragma once
// How values print: the default form of an action, print/printf/println, and the JavaScript
// form that script contexts take.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "lib/tmpl/value.h"

namespace lib::tmpl::detail {

// A double-quoted literal with backslash escapes, as %q writes it.
void Quote(std::string_view s, std::string& out);

// The default form (%v): texts as they are, [a b] for lists, {a b} for records, map[k:v].
void PrintValue(const Value& v, std::string& out);
// What an action prints before escaping: the default form, and nothing for nil.
void PrintAction(const Value& v, std::string& out);

void Sprint(std::span<const Value> args, std::string& out);
void Sprintln(std::span<const Value> args, std::string& out);
void Sprintf(std::string_view format, std::span<const Value> args, std::string& out);

// A JavaScript expression for the value: a quoted string, a number, a JSON object or array.
void WriteJSValue(const Value& v, std::string& out);

// What the printers share.
inline constexpr char kLowerHex[] = "0123456789abcdef";
inline constexpr char kUpperHex[] = "0123456789ABCDEF";
// Page data is a tree, but shared pointers could make it a graph: past a depth of nesting
// printing stops with lib::Error.
void CheckPrintDepth(int depth);
// The length of the UTF-8 sequence at s[i]; 0 when none starts there.
std::size_t RuneLength(std::string_view s, std::size_t i);

// The layout of a composite value, one for the default form and printf's verbs alike: [a b] for
// a list, map[k:v] for a map, {a b} for a record ({Name:a Other:b} with `names`). `element`
// prints each element, key and field at the depth it is given. Past the depth of nesting:
// lib::Error.
void PrintComposite(const Value& v, std::string& out, int depth, bool names,
                    FunctionRef<void(const Value&, int)> element);

// 2006-01-02 15:04:05 -0700, in the local zone.
void FormatTime(Value::Time t, std::string& out);
// The shortest form that reads back, with an exponent for very large or small numbers.
void FormatFloat(double f, std::string& out);

}  // namespace lib::tmpl::detail
