#pragma once
// Where in an HTML document the output stands: the state machine the escaper runs over the
// template text to know, for every action, what its value may and may not do there.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lib::tmpl::detail {

enum class State : std::uint8_t {
  Text,         // element text
  TextLt,       // text, just after '<' (a value here could open a tag)
  TextLtSlash,  // text, just after "</"
  TextLtBang,   // text, just after "<!", "<!-" or a part of "<![CDATA[" (a value could finish it)
  TagName,      // a tag name that may go on
  Tag,          // inside a tag, between attributes
  AttrName,     // an attribute name that may go on
  AfterName,    // after an attribute name, before '=' if any
  BeforeValue,  // after '=', before the value
  HTMLCmt,      // <!-- ... -->
  RCDATA,       // <textarea> and <title> content
  Attr,         // an attribute value of no special kind
  URL,          // a URL attribute value
  JS,           // script: code
  JSDqStr,      // script: "string"
  JSSqStr,      // script: 'string'
  JSTmplLit,    // script: `template literal`
  JSRegexp,     // script: /regexp/
  JSBlockCmt,   // script: /* comment */
  JSLineCmt,    // script: // comment
  CSS,          // style: code
  CSSDqStr,     // style: "string"
  CSSSqStr,     // style: 'string'
  CSSDqURL,     // style: url("...")
  CSSSqURL,     // style: url('...')
  CSSURL,       // style: url(...)
  CSSBlockCmt,  // style: /* comment */
  CSSLineCmt,   // style: // comment
  Dead,         // after {{break}} or {{continue}}: nothing runs here
};

// How the attribute value being written ends.
enum class Delim : std::uint8_t { None, Double, Single, Space };

enum class URLPart : std::uint8_t {
  None,        // nothing of the URL yet
  StartValue,  // a value began the URL and no '/', '?' or '#' followed yet
  // The template's text began the URL and no ':', '/', '?' or '#' followed yet: a value here
  // continues what may still become the scheme.
  FirstSegment,
  SegmentValue,  // a value went into the first segment: a ':' after it ends a scheme it made
  PreQuery,      // scheme, host or path
  QueryOrFrag,
  Unknown,  // branches disagree
};

// Whether a '/' in script would start a regular expression or divide.
enum class JSCtx : std::uint8_t { Regexp, DivOp, Unknown };

// Script text that ended in the middle of something the next text or value would finish.
enum class Pending : std::uint8_t {
  None,
  Backslash,  // in a string, regexp or template literal, a backslash that escapes what comes next
  Dollar,     // in a template literal, a '$' that a '{' would make a substitution
};

enum class AttrKind : std::uint8_t {
  None,
  Script,
  Style,
  URL,
  Srcset,  // a comma-separated list of URLs, each with its size descriptor
  Markup,  // srcdoc: its value is a whole HTML document, no place for a value
};

enum class Element : std::uint8_t { None, Script, Style, Textarea, Title };

struct Context {
  State state = State::Text;
  Delim delim = Delim::None;
  URLPart url = URLPart::None;
  JSCtx js = JSCtx::Regexp;
  AttrKind attr = AttrKind::None;
  Element element = Element::None;
  // Script: the ${...} substitutions of template literals open around this point, and the
  // braces open inside each (one byte per level, the innermost in the low byte).
  std::uint8_t substitutions = 0;
  std::uint32_t braces = 0;
  Pending pending = Pending::None;
  // An attribute value's text ended in a character reference that what follows could continue
  // ("&#3", "&quo"): a value's first character must not.
  bool open_ref = false;

  bool operator==(const Context&) const = default;
  std::uint64_t Key() const {
    return static_cast<std::uint64_t>(state) | static_cast<std::uint64_t>(delim) << 8 |
           static_cast<std::uint64_t>(open_ref) << 10 | static_cast<std::uint64_t>(url) << 12 |
           static_cast<std::uint64_t>(js) << 16 | static_cast<std::uint64_t>(attr) << 20 |
           static_cast<std::uint64_t>(element) << 24 |
           static_cast<std::uint64_t>(substitutions) << 27 |
           static_cast<std::uint64_t>(pending) << 30 | static_cast<std::uint64_t>(braces) << 32;
  }
};

// A template text that the escaper cannot follow safely.
class ContextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The kind of an attribute by its lower-case name.
AttrKind AttrKindOf(std::string_view name);

// Follows text from c. When the text must be written differently (HTML comments are dropped),
// *rewritten receives the text to write and *changed is set. Throws ContextError, with *offset
// where in the text it arose.
Context Advance(Context c, std::string_view text, std::string* rewritten, bool* changed,
                std::size_t* offset);

// When a value went into the first segment of a URL and text then ends a scheme with ':', the
// decoded text before that ':'; the value and the text around it are then judged as a scheme.
std::optional<std::string> SchemeAfterValue(const Context& c, std::string_view text);

// The context after either of two branches; false when they cannot be reconciled.
bool Join(const Context& a, const Context& b, Context* joined);

// The state an action in a tag or before a value starts: an attribute name or an unquoted value.
Context Nudge(Context c);

// For messages: "{URL double-quoted path}".
std::string Describe(const Context& c);

}  // namespace lib::tmpl::detail
