// The contextual escaper: follows the HTML around every action of a set once, when the set is
// built, and fixes what each action's value goes through.
#include <fmt/format.h>

#include "lib/error.h"
#include "lib/tmpl/internal/compiled.h"

namespace lib::tmpl::detail {

namespace {

// Calls nested in one another, as deep as the executor runs them by default.
constexpr int kMaxNesting = 1000;
// A bound on the escaper's work, so that pathological nesting is refused instead of analysed
// for ever.
constexpr std::uint64_t kMaxWork = 4'000'000;

// Analyses templates by walking their trees with a Context and recording, per action, text and
// call, what the executor needs. One Instance exists for each pair of tree and starting context,
// so a template called both in text and inside an href gets two, each with its own escapes.
class Escaper {
 public:
  explicit Escaper(Compiled& set) : set_(set) {}

  // Returns the analysis of a tree for a starting context, computing it on first request.
  // Recursion is handled by assumption: the instance enters memo_ before its body is walked, a
  // nested call to it is taken to end where it starts, and that is checked once the real end is
  // known.
  Instance* Get(const Tree* tree, const Context& c) {
    auto key = std::make_pair(tree, c.Key());
    if (auto it = memo_.find(key); it != memo_.end()) {
      // The instance is still being walked further up the stack, so its end is not known yet; the
      // flag asks for the check at the end of Get.
      if (it->second->computing) it->second->recursed = true;
      return it->second;
    }
    auto owned = std::make_unique<Instance>();
    Instance* inst = owned.get();
    // The set owns the instance; memo_ and the calls of other instances hold plain pointers to it.
    set_.instances.push_back(std::move(owned));
    memo_[key] = inst;
    inst->tree = tree;
    inst->start = c;
    inst->end = c;
    // Sized from the tree's own counts, because nodes store their results by index. A null tail or
    // callee means there is none.
    inst->actions.resize(tree->actions);
    inst->texts.resize(tree->texts);
    inst->scheme_tails.resize(tree->texts, nullptr);
    inst->calls.resize(tree->calls, nullptr);
    inst->computing = true;
    Context end = List(inst, tree->root, c);
    inst->computing = false;
    inst->end = end;
    // Every recursive call was analysed as if this template returned to its starting context. If
    // it does not, whatever followed those calls was judged in the wrong context, so the template
    // is refused.
    if (inst->recursed && !(end == c)) {
      Fail(inst, tree->root->line,
           fmt::format("cannot compute output context for template {}: it calls itself and "
                       "ends in {}, not in {} where it starts",
                       tree->name, Describe(end), Describe(c)));
    }
    return inst;
  }

 private:
  // Contexts at which break and continue leave the body of one range, kept until Branch joins
  // them.
  struct RangeScope {
    std::vector<Context> breaks;
    std::vector<Context> continues;
  };

  [[noreturn]] void Fail(const Instance* inst, std::uint32_t line, const std::string& message) {
    throw lib::Error(fmt::format("template: {}:{}: {}", inst->tree->file->Name(), line, message));
  }

  Context List(Instance* inst, const ListNode* list, Context c) {
    for (const Node* n : list->nodes) {
      // After a break or continue nothing more in this list is analysed, so the entries of those
      // nodes keep their initial values.
      if (c.state == State::Dead) break;  // the rest cannot run
      c = NodeContext(inst, n, c);
    }
    return c;
  }

  Context NodeContext(Instance* inst, const Node* n, const Context& c) {
    // Counts each visit, not each node: a range body walked twice or a template analysed for
    // several contexts adds to the total again.
    if (++work_ > kMaxWork) Fail(inst, n->line, "template too complex for the escaper");
    switch (n->type) {
      case NodeType::Text:
        return Text(inst, static_cast<const TextNode*>(n), c);
      case NodeType::Action:
        return Action(inst, static_cast<const ActionNode*>(n), c);
      case NodeType::If:
      case NodeType::With:
      case NodeType::Range:
        return Branch(inst, static_cast<const BranchNode*>(n), c);
      case NodeType::Template:
        return Call(inst, static_cast<const TemplateNode*>(n), c);
      case NodeType::Break:
        // Needs an enclosing range that has pushed its scope. Dead tells List to stop and Join to
        // ignore this path.
        ranges_.back().breaks.push_back(c);
        return Context{State::Dead};
      case NodeType::Continue:
        ranges_.back().continues.push_back(c);
        return Context{State::Dead};
      case NodeType::List:
        return List(inst, static_cast<const ListNode*>(n), c);
      default:
        return c;
    }
  }

  // Advances the context over a text and stores what is to be written for it.
  Context Text(Instance* inst, const TextNode* t, const Context& c) {
    std::string rewritten;
    bool changed = false;
    std::size_t offset = 0;
    Context out;
    try {
      out = Advance(c, t->text, &rewritten, &changed, &offset);
    } catch (const ContextError& e) {
      std::uint32_t line = t->line;
      // The line is that of the step that failed: the text's first line plus the newlines ahead of
      // offset.
      for (std::size_t i = 0; i < offset && i < t->text.size(); ++i)
        if (t->text[i] == '\n') ++line;
      Fail(inst, line, e.what());
    }
    if (changed) {
      inst->rewritten.push_back(std::move(rewritten));
      inst->texts[t->index] = inst->rewritten.back();
    } else {
      inst->texts[t->index] = t->text;
    }
    // Asked with the context before the text, where the value stands, and not with the one after
    // it. The tail is kept by pointer, so elements of rewritten must stay in place as it grows.
    if (std::optional<std::string> tail = SchemeAfterValue(c, t->text)) {
      inst->rewritten.push_back(std::move(*tail));
      inst->scheme_tails[t->index] = &inst->rewritten.back();
    }
    return out;
  }

  // Picks the escapes for one action and returns the context after its value. The inner escape
  // follows the language the value lands in, the outer one the HTML around it.
  Context Action(Instance* inst, const ActionNode* a, const Context& from) {
    if (!a->pipe->decl.empty()) return from;  // a declaration writes nothing
    // After "href=" the value itself starts an unquoted attribute value, so the context moves
    // there before escapes are chosen.
    Context c = from.state == State::BeforeValue ? Nudge(from) : from;
    Context after = c;
    after.pending = Pending::None;
    after.open_ref = false;
    ActionEscape esc;
    esc.after_ref = c.open_ref;
    if (c.pending == Pending::Backslash)
      Refuse(inst, a, "follows a backslash, which would escape the first character of its value");
    switch (c.state) {
      case State::Tag:
      case State::AfterName:
        esc.inner = Inner::HTMLName;
        // The value acts as an attribute name, so AttrName follows and the next text must end that
        // name before anything else.
        after = Nudge(c);
        break;
      case State::AttrName:
        // Refuse does not return, so these cases need no break.
        Refuse(inst, a, "appears inside an attribute name, which a value could turn into another");
      case State::TagName:
        Refuse(inst, a, "appears inside a tag name");
      case State::TextLt:
      case State::TextLtSlash:
        Refuse(inst, a, "follows '<', where a value could start a tag");
      case State::TextLtBang:
        Refuse(inst, a, "follows '<!', where a value could open a comment or CDATA section");
      case State::Attr:
        if (c.attr == AttrKind::Markup)
          Refuse(inst, a, "appears in a srcdoc attribute, whose value is markup");
        if (c.attr == AttrKind::Srcset) esc.inner = Inner::Srcset;
        break;
      case State::Text:
      case State::RCDATA:
        break;
      case State::HTMLCmt:
      case State::JSBlockCmt:
      case State::JSLineCmt:
      case State::CSSBlockCmt:
      case State::CSSLineCmt:
        // Values in comments are not written, and the comment goes on unchanged.
        esc.inner = Inner::Drop;
        break;
      case State::URL:
      case State::CSSDqURL:
      case State::CSSSqURL:
      case State::CSSURL:
      case State::CSSDqStr:
      case State::CSSSqStr: {
        bool css_string = c.state == State::CSSDqStr || c.state == State::CSSSqStr;
        esc.in_css = c.state != State::URL;
        switch (c.url) {
          case URLPart::None:
          // Here the value can supply the URL's scheme, so it gets a filtering escape. StartValue
          // then makes AdvanceURL refuse a ':' in the text after it.
          case URLPart::StartValue:
            esc.inner = css_string ? Inner::CSSFilterString : Inner::URLFilter;
            after.url = URLPart::StartValue;
            break;
          case URLPart::FirstSegment:
          case URLPart::SegmentValue:
            // Text such as "java" precedes the value and the two together could spell a scheme;
            // the flag records this for the executor.
            esc.joined_scheme = true;
            esc.inner = css_string ? Inner::CSSString : Inner::URLNormalize;
            after.url = URLPart::SegmentValue;
            break;
          case URLPart::PreQuery:
            esc.inner = css_string ? Inner::CSSString : Inner::URLNormalize;
            break;
          case URLPart::QueryOrFrag:
            esc.inner = Inner::URLComponent;
            break;
          case URLPart::Unknown:
            Refuse(inst, a, "appears in an ambiguous context within a URL");
        }
        break;
      }
      case State::JS:
        esc.inner = Inner::JSValue;
        after.js = JSCtx::DivOp;  // a '/' after a value divides
        break;
      case State::JSDqStr:
      case State::JSSqStr:
        esc.inner = Inner::JSString;
        break;
      case State::JSTmplLit:
        esc.inner = Inner::JSTemplate;
        break;
      case State::JSRegexp:
        esc.inner = Inner::JSRegexp;
        break;
      case State::CSS:
        esc.inner = Inner::CSSValue;
        break;
      // BeforeValue has been nudged away above and List stops at Dead, so nothing is recorded
      // here.
      case State::BeforeValue:
      case State::Dead:
        return from;
    }
    switch (c.delim) {
      case Delim::None:
        // Script and style content is not decoded for character references, so HTML escaping would
        // alter the value there; text and RCDATA are decoded.
        esc.outer = (c.state == State::Text || c.state == State::RCDATA) ? Outer::HTML : Outer::Raw;
        break;
      case Delim::Double:
      case Delim::Single:
        esc.outer = Outer::HTML;
        break;
      case Delim::Space:
        esc.outer = Outer::Unquoted;
        break;
    }
    // A pipeline that ends in html or urlquery has escaped its value already for these contexts.
    const Node* last = a->pipe->cmds.back()->args[0];
    // Avoids escaping twice. An action ending in html is written raw in text or a quoted
    // attribute, but not in an unquoted one, which needs more. After urlquery just the URL escape
    // is skipped and the outer escape remains.
    if (last->type == NodeType::Identifier) {
      Builtin fn = static_cast<const IdentifierNode*>(last)->fn;
      if (fn == Builtin::HTML && esc.inner == Inner::None && esc.outer == Outer::HTML)
        esc.outer = Outer::Raw;
      if (fn == Builtin::URLQuery &&
          (esc.inner == Inner::URLFilter || esc.inner == Inner::URLNormalize ||
           esc.inner == Inner::URLComponent))
        esc.inner = Inner::None;
    }
    inst->actions[a->index] = esc;
    return after;
  }

  [[noreturn]] void Refuse(const Instance* inst, const ActionNode* a, std::string_view why) {
    Fail(inst, a->line, fmt::format("{} {}", NodeString(a), why));
  }

  [[noreturn]] void Mismatch(const Instance* inst, const BranchNode* b, const char* prefix,
                             const Context& x, const Context& y) {
    const char* kind = b->type == NodeType::If      ? "if"
                       : b->type == NodeType::Range ? "range"
                                                    : "with";
    // The doubled braces are fmt's escapes: with an empty prefix and "if" the message starts with
    // "{{if}} branches end".
    Fail(inst, b->line,
         fmt::format("{}{{{{{}}}}} branches end in different contexts: {}, {}", prefix, kind,
                     Describe(x), Describe(y)));
  }

  // Structures need no bound of their own here: the parser bounds their nesting in a file.
  Context Branch(Instance* inst, const BranchNode* b, const Context& c) {
    // An if or with runs one of two lists; a missing else counts as a branch that ends where it
    // began.
    if (b->type != NodeType::Range) {
      Context then = List(inst, b->list, c);
      Context other = b->else_list ? List(inst, b->else_list, c) : c;
      Context out;
      if (!Join(then, other, &out)) Mismatch(inst, b, "", then, other);
      return out;
    }
    // The body may run again from where it ended: both must be one context.
    Context start = c;
    Context after;
    // Looks for a starting context that the body leads back to, in at most two passes. In
    // href="{{range .}}{{.}}{{end}}" the first pass starts at None and ends at StartValue; these
    // join to StartValue, and the second pass starts and ends there. The last pass overwrites the
    // earlier entries, so its escapes hold for every iteration.
    for (int pass = 0;; ++pass) {
      ranges_.emplace_back();
      Context body = List(inst, b->list, start);
      Context loop = body;
      // A continue also leads to the next iteration, so its context joins the end of the body.
      for (const Context& k : ranges_.back().continues)
        if (!Join(loop, k, &loop)) Mismatch(inst, b, "on range loop re-entry: ", loop, k);
      std::vector<Context> breaks = std::move(ranges_.back().breaks);
      ranges_.pop_back();
      Context joined;
      if (!Join(start, loop, &joined)) Mismatch(inst, b, "on range loop re-entry: ", start, loop);
      if (joined == start) {
        // The loop normally ends between iterations, in start; each break adds another way out
        // that must agree with it.
        after = start;
        for (const Context& k : breaks)
          if (!Join(after, k, &after)) Mismatch(inst, b, "", after, k);
        break;
      }
      if (pass == 1) Mismatch(inst, b, "on range loop re-entry: ", start, loop);
      start = joined;
    }
    // An empty range runs the else list, or nothing, from the original context c, not from the
    // widened start.
    Context other = b->else_list ? List(inst, b->else_list, c) : c;
    Context out;
    if (!Join(after, other, &out)) Mismatch(inst, b, "", after, other);
    return out;
  }

  // Analyses the called template in the caller's context and continues with the context it ends
  // in.
  Context Call(Instance* inst, const TemplateNode* t, const Context& c) {
    auto it = set_.trees.find(t->name);
    if (it == set_.trees.end()) {
      // Running it fails, so nothing is written and the context stays.
      inst->calls[t->index] = nullptr;
      return c;
    }
    if (++depth_ > kMaxNesting) Fail(inst, t->line, "templates nested too deeply");
    Instance* callee = Get(it->second, c);
    --depth_;
    inst->calls[t->index] = callee;
    // For a call back into a template still being walked, c is the assumed end that Get verifies
    // later.
    return callee->computing ? c : callee->end;
  }

  Compiled& set_;
  // Keyed by tree and packed starting context; an entry is made before its analysis is finished.
  std::map<std::pair<const Tree*, std::uint64_t>, Instance*> memo_;
  // One scope per range being walked, innermost last.
  std::vector<RangeScope> ranges_;
  std::uint64_t work_ = 0;
  int depth_ = 0;
};

}  // namespace

// Analyses every template as if executed on its own, starting from a default Context. One Escaper
// serves them all, so instances and the work limit are shared across the set. Errors found on the
// way are thrown as lib::Error and end the build.
void EscapeSet(Compiled& set) {
  Escaper escaper(set);
  for (const auto& [name, tree] : set.trees) {
    Compiled::Entry entry;
    entry.instance = escaper.Get(tree, Context{});
    // Ending outside text is recorded on the entry and not thrown, because such a template, for
    // instance one that opens a tag, may still be called from others that complete it.
    if (entry.instance->end.state != State::Text) {
      entry.error = fmt::format("template: {}: ends in a non-text context: {}", name,
                                Describe(entry.instance->end));
    }
    set.entries.emplace(name, std::move(entry));
  }
}

}  // namespace lib::tmpl::detail
