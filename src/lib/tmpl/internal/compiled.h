#pragma once
// A template fixed for one starting context: the escaper of each action, the text each text node
// writes and the instance each {{template}} call runs. The parse tree itself is shared and never
// changes; a set owns its instances.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/tmpl/internal/context.h"
#include "lib/tmpl/internal/node.h"

namespace lib::tmpl::detail {

// What an action's value goes through, inner first.
enum class Inner : std::uint8_t {
  None,
  Drop,             // inside a comment: nothing is written
  URLFilter,        // start of a URL: scheme filter, then normalisation
  URLNormalize,     // later in a URL, before the query
  URLComponent,     // query or fragment
  JSValue,          // script code
  JSString,         // inside a script string
  JSTemplate,       // inside the text of a script template literal
  JSRegexp,         // inside a script regexp
  CSSValue,         // style code
  CSSFilterString,  // start of a style string: scheme filter, then CSS string escaping
  CSSString,        // inside a style string
  HTMLName,         // an attribute name
  Srcset,           // a srcset list: each URL filtered and normalised on its own
};
enum class Outer : std::uint8_t { Raw, HTML, Unquoted };

struct ActionEscape {
  Inner inner = Inner::None;
  Outer outer = Outer::HTML;
  // A URL inside style: a trusted URL is normalised there too, since CSS gives its parentheses,
  // quotes and spaces a meaning.
  bool in_css = false;
  // The value continues the first segment of a URL that the template's text began: the scheme
  // filter judges that text and the value together (href="java{{.}}").
  bool joined_scheme = false;
  // The attribute's text before ends in a character reference that the value's first character
  // could continue ("&#3" and "9"): that character is written as a reference of its own.
  bool after_ref = false;
};

struct Instance {
  const Tree* tree = nullptr;
  Context start;
  Context end;
  std::vector<ActionEscape> actions;    // by ActionNode::index
  std::vector<std::string_view> texts;  // by TextNode::index
  // By TextNode::index: for a text that ends a scheme right after a value went into the URL's
  // first segment, its decoded part before the ':' (href="java{{.}}&colon;..."); else null.
  std::vector<const std::string*> scheme_tails;
  std::vector<const Instance*> calls;  // by TemplateNode::index; null: no such template
  std::deque<std::string> rewritten;   // texts written differently, and the scheme tails
  bool computing = false;
  bool recursed = false;
};

// The templates of a set by name, and the instances made for them.
struct Compiled {
  std::map<std::string, const Tree*, std::less<>> trees;
  std::vector<std::unique_ptr<Instance>> instances;
  struct Entry {
    const Instance* instance = nullptr;
    std::string error;  // why the template cannot be run on its own, if it cannot
  };
  std::map<std::string, Entry, std::less<>> entries;
};

// Runs the contextual escaper over every template of the set, each started in element text.
// Throws lib::Error for a template the escaper refuses.
void EscapeSet(Compiled& set);

}  // namespace lib::tmpl::detail
