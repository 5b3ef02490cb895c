// The executor: walks a template instance over the page data, writing into one buffer.
#include <charconv>

#include <fmt/format.h>

#include "lib/error.h"
#include "lib/tmpl/internal/charref.h"
#include "lib/tmpl/internal/compiled.h"
#include "lib/tmpl/internal/escapers.h"
#include "lib/tmpl/internal/exec.h"
#include "lib/tmpl/internal/format.h"
#include "lib/tmpl/internal/funcs.h"

namespace lib::tmpl::detail {

namespace {

// An execution error already worded with its place; passed through as it is.
class ExecError : public lib::Error {
 public:
  using lib::Error::Error;
};

// Arguments of a call: on the stack for the usual few.
class ArgBuffer {
 public:
  // Up to six arguments fit in inline_, and a seventh moves them all to heap_. data_ may point
  // into the object itself, so a buffer has to stay where it was built.
  explicit ArgBuffer(std::size_t n) {
    if (n > kInline) heap_.resize(n);
    data_ = n > kInline ? heap_.data() : inline_;
  }
  Value& operator[](std::size_t i) { return data_[i]; }
  std::span<const Value> Span(std::size_t n) const { return {data_, n}; }

 private:
  static constexpr std::size_t kInline = 6;
  Value inline_[kInline];
  std::vector<Value> heap_;
  Value* data_;
};

// How a walk ended. Break and Continue are handed up through WalkList and IfOrWith until the Range
// whose body holds them takes them.
enum class Flow { Normal, Break, Continue };

// The name of "$", looked up once: rendering takes no lock.
std::uint32_t DollarName() {
  static const std::uint32_t id = InternName("$");
  return id;
}

using Args = std::span<const Node* const>;  // a command's words, the first one included

// Holds the state of one run. inst_, name_ and frame_ describe the template being walked and
// change together in CallTemplate, while dot travels as a parameter, so leaving a scope restores
// it by itself.
class Executor {
 public:
  Executor(std::string& out, const Limits& limits, const Funcs* funcs)
      : out_(out),
        limits_(limits),
        funcs_(funcs),
        limited_(limits.max_steps != 0 || limits.max_output != 0) {
    vars_.reserve(16);
  }

  // Binds "$" to the page data at the bottom of the variable stack, where frame_ is still 0. The
  // outermost template does not pass through Enter: with max_depth 2, two nested calls succeed and
  // a third fails.
  void Run(const Instance* inst, const Value& data) {
    inst_ = inst;
    name_ = inst->tree->name;
    vars_.push_back({DollarName(), data});
    WalkList(inst->tree->root, data);
  }

 private:
  struct Var {
    std::uint32_t name;
    Value value;
  };

  // Words the error with the current template's name and place, so inst_ and name_ must still
  // belong to the template that holds the node. It does not return, which lets callers end on it
  // without a value.
  [[noreturn]] void Fail(const Node* at, std::string_view message) {
    std::string context = NodeString(at);
    if (context.size() > 20) {
      // context[cut] is the first byte dropped. If it is a UTF-8 continuation byte, the cut moves
      // back to the start of that character: with 19 ASCII bytes and then a two-byte letter, the
      // cut goes from 20 to 19 and the letter is left out whole.
      std::size_t cut = 20;
      while (cut > 0 && (static_cast<unsigned char>(context[cut]) & 0xC0) == 0x80) --cut;
      context = context.substr(0, cut) + "...";
    }
    throw ExecError(fmt::format("template: {}: executing \"{}\" at <{}>: {}",
                                NodeLocation(*inst_->tree, at), name_, context, message));
  }

  // A limit of zero means none. With max_steps 3 the fourth counted step fails. The output size is
  // compared when a step begins, on what has been written by then.
  void Count(const Node* at) {
    if (!limited_) return;
    if (limits_.max_steps != 0 && ++steps_ > limits_.max_steps)
      Fail(at, "execution exceeded its step limit");
    if (limits_.max_output != 0 && out_.size() > limits_.max_output)
      Fail(at, "execution exceeded its output limit");
  }

  // CallTemplate lowers depth_ again when the callee ends. A failure need not, because the
  // exception ends the whole run.
  void Enter(const Node* at) {
    if (++depth_ > limits_.max_depth)
      Fail(at, fmt::format("exceeded maximum template depth ({})", limits_.max_depth));
  }

  Flow WalkList(const ListNode* list, const Value& dot) {
    for (const Node* n : list->nodes) {
      // Text is half of every list: written here, without the call.
      if (n->type == NodeType::Text) {
        Count(n);
        std::uint32_t index = static_cast<const TextNode*>(n)->index;
        // The guard reads the end of the output, so it must run before this text is appended. A
        // null entry marks text that needs no check.
        if (const std::string* tail = inst_->scheme_tails[index]) GuardScheme(*tail);
        out_.append(inst_->texts[index]);
        continue;
      }
      Flow f = Walk(n, dot);
      // Break or Continue leaves the rest of this list unwritten and goes to the caller.
      if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
  }

  // Every node but text, which WalkList writes itself.
  [[gnu::always_inline]] Flow Walk(const Node* n, const Value& dot) {
    Count(n);
    switch (n->type) {
      case NodeType::Action: {
        const auto* a = static_cast<const ActionNode*>(n);
        // The short way skips the declarations that EvalPipeline makes, so it relies on
        // pipe->field being null when an action declares or assigns variables.
        Value v = a->pipe->field ? ReadFields(dot, a->pipe) : EvalPipeline(dot, a->pipe);
        // An action that sets a variable, such as {{$x := .A}}, writes nothing.
        if (a->pipe->decl.empty()) Emit(a, inst_->actions[a->index], v);
        return Flow::Normal;
      }
      case NodeType::If:
      case NodeType::With:
        return IfOrWith(static_cast<const BranchNode*>(n), dot);
      case NodeType::Range:
        return Range(static_cast<const BranchNode*>(n), dot);
      case NodeType::Template:
        CallTemplate(static_cast<const TemplateNode*>(n), dot);
        return Flow::Normal;
      case NodeType::Break:
        return Flow::Break;
      case NodeType::Continue:
        return Flow::Continue;
      case NodeType::List:
        return WalkList(static_cast<const ListNode*>(n), dot);
      default:
        return Flow::Normal;
    }
  }

  [[gnu::noinline]] Flow IfOrWith(const BranchNode* b, const Value& dot) {
    // Taken before the condition is evaluated, so that a variable declared there is visible in
    // both branches and is dropped after them.
    std::size_t mark = vars_.size();
    Value v = b->pipe->field ? ReadFields(dot, b->pipe) : EvalPipeline(dot, b->pipe);
    Flow f = Flow::Normal;
    if (IsTrue(v)) {
      // Only "with" makes the value the new dot; "if" and both kinds of else branch keep the old
      // one.
      f = WalkList(b->list, b->type == NodeType::With ? v : dot);
    } else if (b->else_list) {
      f = WalkList(b->else_list, dot);
    }
    // Reached for Break and Continue as well, so a loop left from inside a condition leaves no
    // variables behind.
    DropVariables(mark);
    return f;
  }

  [[gnu::noinline]] Flow Range(const BranchNode* b, const Value& dot) {
    std::size_t mark = vars_.size();
    // EvalCommands and not EvalPipeline: the declared names here are loop variables, which take
    // elements and not the value of the whole pipeline.
    Value v = EvalCommands(dot, b->pipe);
    const auto& decl = b->pipe->decl;
    // Gives the loop variables their places on the stack, so that SetVariable finds them at each
    // element. They hold the whole value until then. The assigning form uses variables that exist
    // already.
    if (!b->pipe->is_assign)
      for (const VariableNode* var : decl) vars_.push_back({var->var, v});
    // Lies above the loop variables: what the body declares is dropped after each element, while
    // the loop variables stay for the next one.
    std::size_t body_mark = vars_.size();
    bool any = false;
    bool stop = false;
    // Runs once per element: kept in the loop rather than called (the attribute has no
    // standard spelling on a lambda).
    auto iteration = [&](const Value& key, const Value& elem) __attribute__((always_inline)) {
      any = true;
      // Counts the iteration itself, so a loop with an empty body still uses up steps.
      Count(b);
      // A single variable takes the element; with two, the first takes the index or key and the
      // second the element.
      if (decl.size() == 1) SetVariable(b, decl[0], elem);
      if (decl.size() == 2) {
        SetVariable(b, decl[0], key);
        SetVariable(b, decl[1], elem);
      }
      Flow f = WalkList(b->list, elem);
      DropVariables(body_mark);
      // Continue needs nothing here, because WalkList has already left the rest of the body.
      if (f == Flow::Break) stop = true;
    };
    switch (v.kind()) {
      case Kind::List: {
        const ListType* type = v.ListOf();
        // The size is read once, before the first element, and bounds the whole loop.
        std::size_t n = type->size(v.Pointer());
        Value key;  // the index, when a variable takes it
        for (std::size_t i = 0; i < n && !stop; ++i) {
          if (decl.size() == 2) key = Value::Int(static_cast<std::int64_t>(i));
          Value elem = type->at(v.Pointer(), i);
          KeepWithin(elem, v);
          iteration(key, elem);
        }
        break;
      }
      case Kind::Map:
        // A map without storage has no entries to visit, so it is treated like an empty one and
        // the else branch can run.
        if (v.Pointer()) {
          auto visit = [&](const Value& k, const Value& e) {
            iteration(Within(k, v), Within(e, v));
            // Tells the map's each whether to go on; false follows a break in the body.
            return !stop;
          };
          v.MapOf()->each(v.Pointer(), visit);
        }
        break;
      // Ranging over nil is no error: there are no elements, and the else branch runs if there is
      // one.
      case Kind::Nil:
        break;
      default: {
        std::string shown;
        PrintValue(v, shown);
        Fail(b, fmt::format("range can't iterate over {}", shown));
      }
    }
    // any is set before the body runs, so a loop that breaks at its first element does not count
    // as empty.
    if (!any && b->else_list) WalkList(b->else_list, dot);
    DropVariables(mark);
    return Flow::Normal;
  }

  // Ends the variables declared since mark; most scopes declare none.
  void DropVariables(std::size_t mark) {
    if (vars_.size() > mark) vars_.resize(mark);
  }

  // Searches from the newest variable down, so an inner declaration hides an outer one of the same
  // name. The search stops at frame_: with frame_ 3 and five variables it looks at 4 and then 3,
  // and never reaches the caller's.
  void SetVariable(const Node* at, const VariableNode* var, const Value& v) {
    for (std::size_t i = vars_.size(); i > frame_; --i) {
      if (vars_[i - 1].name == var->var) {
        vars_[i - 1].value = v;
        return;
      }
    }
    Fail(at, fmt::format("undefined variable: {}", var->idents[0]));
  }

  // Searches like SetVariable. The reference points into vars_, so it holds only until a variable
  // is pushed or dropped; callers copy the value before they evaluate anything else.
  const Value& Variable(const VariableNode* var) {
    for (std::size_t i = vars_.size(); i > frame_; --i)
      if (vars_[i - 1].name == var->var) return vars_[i - 1].value;
    Fail(var, fmt::format("undefined variable: {}", var->idents[0]));
  }

  [[gnu::noinline]] void CallTemplate(const TemplateNode* t, const Value& dot) {
    const Instance* callee = inst_->calls[t->index];
    if (!callee) Fail(t, fmt::format("template \"{}\" not defined", t->name));
    // Evaluated while frame_ and inst_ are still the caller's, since the argument may name the
    // caller's variables. Without a pipeline the callee gets an empty value as dot.
    Value data = t->pipe ? EvalPipeline(dot, t->pipe) : Value();
    // Comes before inst_ changes, so that the depth error names the calling node in its own
    // template.
    Enter(t);
    const Instance* caller = inst_;
    std::string_view caller_name = name_;
    std::size_t caller_frame = frame_;
    // The new frame starts at the callee's own "$", which hides all of the caller's variables, its
    // "$" included.
    frame_ = vars_.size();
    vars_.push_back({DollarName(), data});
    inst_ = callee;
    name_ = callee->tree->name;
    WalkList(callee->tree->root, data);
    // frame_ is the mark to drop to, so this has to come before the caller's frame is put back.
    DropVariables(frame_);
    frame_ = caller_frame;
    inst_ = caller;
    name_ = caller_name;
    --depth_;
  }

  Value EvalCommands(const Value& dot, const PipeNode* pipe) {
    if (pipe->field) return ReadFields(dot, pipe);
    Value value;
    bool piped = false;
    for (const CommandNode* cmd : pipe->cmds) {
      // Each command gets the result of the one before as its last argument: in {{.A | f 1}}, f
      // receives 1 and then the value of .A. A null pointer means nothing was piped, which differs
      // from a piped nil.
      value = EvalCommand(dot, cmd, piped ? &value : nullptr);
      piped = true;
    }
    return value;
  }

  Value EvalPipeline(const Value& dot, const PipeNode* pipe) {
    Value value = EvalCommands(dot, pipe);
    // A declaration pushes a new variable even if the name exists, hiding the older one until its
    // scope ends. An assignment changes the existing variable and fails if there is none.
    for (const VariableNode* var : pipe->decl) {
      if (pipe->is_assign) {
        SetVariable(var, var, value);
      } else {
        vars_.push_back({var->var, value});
      }
    }
    return value;
  }

  // Returns quietly for a word that stands alone with nothing piped into it.
  void NotAFunction(Args args, const Value* final) {
    if (args.size() > 1 || final)
      Fail(args[0], fmt::format("can't give argument to non-function {}", NodeString(args[0])));
  }

  // Runs one command according to its first word. The first switch holds the words that may take
  // arguments or check them on their own; those left over are constants and dot, which share one
  // check.
  Value EvalCommand(const Value& dot, const CommandNode* cmd, const Value* final) {
    Args args(cmd->args.data(), cmd->args.size());
    const Node* first = args[0];
    switch (first->type) {
      case NodeType::Field: {
        const auto* f = static_cast<const FieldNode*>(first);
        return FieldChain(dot, dot, f, f->idents, f->ids, 0, args, final);
      }
      case NodeType::Chain: {
        const auto* c = static_cast<const ChainNode*>(first);
        // Caught before EvalArg, which accepts a bare nil and returns an empty value for it.
        if (c->node->type == NodeType::Nil)
          Fail(c, fmt::format("indirection through explicit nil in {}", NodeString(c)));
        Value receiver = EvalArg(dot, c->node);
        return FieldChain(dot, receiver, c, c->idents, c->ids, 0, args, final);
      }
      case NodeType::Identifier:
        return Function(dot, static_cast<const IdentifierNode*>(first), cmd, args, final);
      case NodeType::Pipe:
        NotAFunction(args, final);
        return EvalPipeline(dot, static_cast<const PipeNode*>(first));
      case NodeType::Variable: {
        const auto* v = static_cast<const VariableNode*>(first);
        const Value& value = Variable(v);
        // idents[0] is the variable's own name and has no entry in ids. For $x.A.B, idents has
        // three names and ids two selectors, so the chain starts at name 1.
        if (v->idents.size() == 1) {
          NotAFunction(args, final);
          return value;
        }
        // FieldChain takes its receiver by value, which copies it off the variable stack before
        // arguments are evaluated and may push onto that stack.
        return FieldChain(dot, value, v, v->idents, v->ids, 1, args, final);
      }
      default:
        break;
    }
    NotAFunction(args, final);
    switch (first->type) {
      case NodeType::Bool:
        return Value::Bool(static_cast<const BoolNode*>(first)->value);
      case NodeType::Dot:
        return dot;
      case NodeType::Nil:
        Fail(first, "nil is not a command");
      case NodeType::Number:
        return static_cast<const NumberNode*>(first)->value;
      case NodeType::String:
        return Value::Text(static_cast<const StringNode*>(first)->text);
      default:
        Fail(first, "can't evaluate command");
    }
  }

  Value EvalArg(const Value& dot, const Node* n) {
    // The word alone, with no arguments after it. Function and Field subtract this first entry and
    // so count zero arguments; a call with arguments has to come as a parenthesised pipeline.
    Args self(&n, 1);
    switch (n->type) {
      case NodeType::Dot:
        return dot;
      case NodeType::Nil:
        // As an argument nil is an ordinary value, although EvalCommand refuses it as a command.
        return Value();
      case NodeType::Field: {
        const auto* f = static_cast<const FieldNode*>(n);
        return FieldChain(dot, dot, f, f->idents, f->ids, 0, self, nullptr);
      }
      case NodeType::Variable: {
        const auto* v = static_cast<const VariableNode*>(n);
        const Value& value = Variable(v);
        if (v->idents.size() == 1) return value;
        return FieldChain(dot, value, v, v->idents, v->ids, 1, self, nullptr);
      }
      case NodeType::Pipe:
        return EvalPipeline(dot, static_cast<const PipeNode*>(n));
      case NodeType::Identifier:
        return Function(dot, static_cast<const IdentifierNode*>(n), n, self, nullptr);
      case NodeType::Chain: {
        const auto* c = static_cast<const ChainNode*>(n);
        if (c->node->type == NodeType::Nil)
          Fail(c, fmt::format("indirection through explicit nil in {}", NodeString(c)));
        Value receiver = EvalArg(dot, c->node);
        return FieldChain(dot, receiver, c, c->idents, c->ids, 0, self, nullptr);
      }
      case NodeType::Bool:
        return Value::Bool(static_cast<const BoolNode*>(n)->value);
      case NodeType::Number:
        return static_cast<const NumberNode*>(n)->value;
      case NodeType::String:
        return Value::Text(static_cast<const StringNode*>(n)->text);
      default:
        Fail(n, "can't handle argument");
    }
  }

  // .A.B.C: every name but the last reads a field; the last may call a method with args.
  Value FieldChain(const Value& dot, Value receiver, const Node* at,
                   const std::vector<std::string>& idents, const std::vector<Selector>& ids,
                   std::size_t first_ident, Args args, const Value* final) {
    // There must be at least one selector, since the last is used without a check.
    std::size_t n = ids.size();
    Args none(args.data(), 1);
    // In .A.B.C x, A and B are read without arguments and only C gets x. A method on the way is
    // called with none, so it fails if it wants some.
    for (std::size_t i = 0; i + 1 < n; ++i)
      receiver = ReadField(dot, at, idents[first_ident + i], ids[i], receiver, none);
    if (args.size() == 1 && !final)
      return ReadField(dot, at, idents[first_ident + n - 1], ids[n - 1], receiver, none);
    return Field(dot, at, idents[first_ident + n - 1], ids[n - 1], receiver, args, final);
  }

  // The value of a pipeline that is only a field chain (.A.B), with no call on the way.
  [[gnu::always_inline]] Value ReadFields(const Value& dot, const PipeNode* pipe) {
    const FieldNode* f = pipe->field;
    Args self(pipe->cmds[0]->args.data(), 1);
    // The first name is read from dot and each later one from the value before it.
    Value v = ReadField(dot, f, f->idents[0], f->ids[0], dot, self);
    for (std::size_t i = 1; i < f->ids.size(); ++i)
      v = ReadField(dot, f, f->idents[i], f->ids[i], v, self);
    return v;
  }

  // A name given no arguments. A record's field found where the name last found it is read
  // here; anything else goes to Field.
  [[gnu::always_inline]] Value ReadField(const Value& dot, const Node* at, const std::string& name,
                                         const Selector& sel, const Value& receiver, Args self) {
    if (receiver.kind() == Kind::Record) {
      const RecordType* type = receiver.RecordOf();
      std::uint32_t index;
      bool method;
      // index and method are set only when Recall succeeds, so method is tested after it. A
      // remembered method goes on to Field, because a call needs its argument count checked and
      // its errors worded.
      if (sel.Recall(type->serial, &index, &method) && !method) {
        Value v = type->fields[index].get(receiver.Pointer());
        KeepWithin(v, receiver);
        return v;
      }
    }
    return Field(dot, at, name, sel, receiver, self, nullptr);
  }

  // What a name reaches in a record type: a method before a field of the same name.
  struct Member {
    // At most one of the two pointers is set; both are null when the type has no such name.
    const RecordType::Method* method = nullptr;
    const RecordType::Field* field = nullptr;
  };

  // Finds sel in type, from what sel remembers when the type is the one it met last.
  static Member Find(const RecordType* type, const Selector& sel) {
    std::uint32_t index;
    bool method;
    if (sel.Recall(type->serial, &index, &method)) {
      if (method) return {&type->methods[index], nullptr};
      return {nullptr, &type->fields[index]};
    }
    Member m{type->FindMethod(sel.id), nullptr};
    if (m.method) {
      // The position is kept, not the pointer, with a flag that says which of the two tables it
      // counts in. A name that is not found is not remembered and is searched for again next time.
      sel.Remember(type->serial, static_cast<std::uint32_t>(m.method - type->methods.data()), true);
    } else if ((m.field = type->FindField(sel.id))) {
      sel.Remember(type->serial, static_cast<std::uint32_t>(m.field - type->fields.data()), false);
    }
    return m;
  }

  // The full lookup, for names with or without arguments. Each break below leads to the failure at
  // the end, which names the type.
  Value Field(const Value& dot, const Node* at, const std::string& name, const Selector& sel,
              const Value& receiver, Args args, const Value* final) {
    bool has_args = args.size() > 1 || final;
    switch (receiver.kind()) {
      case Kind::Record: {
        Member m = Find(receiver.RecordOf(), sel);
        if (m.method) return CallMethod(dot, at, *m.method, receiver, args, final);
        if (!m.field) break;
        if (has_args)
          Fail(at, fmt::format("{} has arguments but cannot be invoked as function", name));
        return Within(m.field->get(receiver.Pointer()), receiver);
      }
      case Kind::Map: {
        const MapType* type = receiver.MapOf();
        // A field name is text, so it can only look up maps keyed by strings.
        if (type->key != Kind::String) break;
        if (has_args) Fail(at, fmt::format("{} is not a method but has arguments", name));
        Value found;
        // A key that is absent, or a map without storage, gives the map type's zero value and not
        // an error.
        if (receiver.Pointer() && type->find(receiver.Pointer(), Value::Text(name), &found))
          return Within(found, receiver);
        return type->zero();
      }
      case Kind::Nil:
        // A nil that still carries a record type is a null record, and reading from it fails. A
        // nil without one gives nil again, so .A.B over absent data stays quiet.
        if (receiver.RecordOf())
          Fail(at, fmt::format("nil pointer evaluating {}.{}", TypeName(receiver), name));
        return Value();
      default:
        break;
    }
    Fail(at, fmt::format("can't evaluate field {} in type {}", name, TypeName(receiver)));
  }

  [[gnu::noinline]] Value CallMethod(const Value& dot, const Node* at, const RecordType::Method& m,
                                     const Value& receiver, Args args, const Value* final) {
    // args[0] is the name being called and does not count. With two written arguments and a piped
    // one, args holds three words and n is 3.
    std::size_t n = args.size() - 1 + (final ? 1 : 0);
    if (n != m.arity)
      Fail(at, fmt::format("wrong number of args for {}: want {} got {}", m.name, m.arity, n));
    ArgBuffer argv(n);
    // Arguments are evaluated outside the try block, so a failure in one keeps its own wording and
    // is not blamed on the method.
    for (std::size_t i = 1; i < args.size(); ++i) argv[i - 1] = EvalArg(dot, args[i]);
    // The piped value takes the last place. n is at least 1 whenever final is set.
    if (final) argv[n - 1] = *final;
    try {
      return m.call(receiver.Pointer(), argv.Span(n));
    } catch (const ExecError&) {
      // An error that already names its place goes up unchanged. This handler stands first because
      // the first match wins, and a wider one could add a second place.
      throw;
    } catch (const ArgumentError& e) {
      Fail(at, e.what());
    } catch (const std::exception& e) {
      Fail(at, fmt::format("error calling {}: {}", m.name, e.what()));
    }
  }

  [[gnu::noinline]] Value Function(const Value& dot, const IdentifierNode* fn, const Node* cmd,
                                   Args args, const Value* final) {
    std::size_t n = args.size() - 1 + (final ? 1 : 0);
    try {
      // The count is checked before any argument is evaluated, so a wrong call has no other
      // effects.
      CheckArity(fn->fn, n);
    } catch (const ArgumentError& e) {
      Fail(fn, e.what());
    }
    if (fn->fn == Builtin::And || fn->fn == Builtin::Or) {
      // Stops at the first argument that decides, and returns it.
      bool want = fn->fn == Builtin::Or;
      Value v;
      for (std::size_t i = 1; i < args.size(); ++i) {
        v = EvalArg(dot, args[i]);
        if (IsTrue(v) == want) return v;
      }
      // The piped value counts as the last argument, so it is the result whether it is true or
      // not. If nothing decided and nothing was piped, v keeps the last written argument.
      if (final) v = *final;
      return v;
    }
    ArgBuffer argv(n);
    for (std::size_t i = 1; i < args.size(); ++i) argv[i - 1] = EvalArg(dot, args[i]);
    if (final) argv[n - 1] = *final;
    try {
      if (fn->fn == Builtin::Host) return CallHost(fn, argv.Span(n));
      return CallBuiltin(fn->fn, argv.Span(n));
    } catch (const ExecError&) {
      throw;
    } catch (const ArgumentError& e) {
      Fail(cmd, e.what());
    } catch (const std::exception& e) {
      Fail(cmd, fmt::format("error calling {}: {}", fn->name, e.what()));
    }
  }

  Value CallHost(const IdentifierNode* fn, std::span<const Value> args) {
    // funcs_ may be null. The placeholder iterator is then never compared, because the next line
    // tests funcs_ first.
    auto it = funcs_ ? funcs_->find(fn->name) : Funcs::const_iterator();
    if (!funcs_ || it == funcs_->end())
      Fail(fn, fmt::format("function \"{}\" not supplied", fn->name));
    return it->second(args);
  }

  // The last step of writing: the text is already escaped for its inner language and is now
  // escaped for the HTML around it.
  void Put(const ActionEscape& esc, std::string_view s) {
    // The first character would be read as part of a character reference begun in the output, so
    // it is written as a number: 'a' becomes &#97;. The rest of the text is escaped as usual.
    if (esc.after_ref && !s.empty() && ContinuesReference(s.front())) {
      out_.append("&#");
      out_.append(std::to_string(static_cast<unsigned char>(s.front())));
      out_.push_back(';');
      s.remove_prefix(1);
      if (s.empty()) return;
    }
    switch (esc.outer) {
      case Outer::Raw:
        out_.append(s);
        return;
      case Outer::HTML:
        EscapeHTML(s, out_);
        return;
      case Outer::Unquoted:
        EscapeUnquoted(s, out_);
        return;
    }
  }

  // What the output holds of the URL being written: the text after the last character that
  // ends an attribute name or value, opens a CSS url( or ends a URL's scheme or first segment.
  // Letters escaped for the attribute (&amp;) hold '&' and ';', so they never join a scheme.
  std::string URLTextBefore() const {
    // Searches from the end of the output, so as a rule only the latest text is looked at. When
    // the output ends in one of these characters, the result is empty.
    std::size_t start = out_.find_last_of(" \t\n\f\r\"'=(:/?#>");
    return out_.substr(start == std::string::npos ? 0 : start + 1);
  }

  // The text about to be written ends a scheme that values in the URL's first segment helped
  // make: a scheme not allowed is broken before its ':' ("java" "script" "#ZgotmplZ" ":...").
  void GuardScheme(const std::string& tail) {
    // With "java" in the output after the opening quote and "script" as the tail, "javascript:" is
    // tested. If it is refused, the marker goes between the two parts.
    if (!URLSchemeAllowed(URLTextBefore() + tail + ":")) {
      out_.push_back('#');
      out_.append(kRefused);
    }
  }

  // Whether esc writes a whole number's text (digits and a minus sign) unchanged: then the
  // number goes into the output without being printed and escaped on the way.
  static bool KeepsDigits(const ActionEscape& esc) {
    switch (esc.inner) {
      case Inner::None:
      case Inner::URLFilter:
      case Inner::URLNormalize:
      case Inner::URLComponent:
        // A number that may belong to a scheme still needs the scheme check, and one after an open
        // reference has to pass through Put, since its first digit could continue that reference.
        return !esc.joined_scheme && !esc.after_ref;
      default:
        return false;
    }
  }

  void AppendNumber(const Value& v) {
    // A 64-bit number takes at most 20 characters, sign included, so to_chars always has room and
    // its error code is not looked at.
    char digits[24];
    char* end = v.kind() == Kind::Int
                    ? std::to_chars(digits, digits + sizeof digits, v.AsInt()).ptr
                    : std::to_chars(digits, digits + sizeof digits, v.AsUint()).ptr;
    out_.append(digits, static_cast<std::size_t>(end - digits));
  }

  // Writes an action's value, and gives errors from the escapers the action's place. Other values
  // go through EmitValue, which picks the inner escaping and ends in Put or AppendNumber.
  void Emit(const Node* at, const ActionEscape& esc, const Value& v) {
    // Text in element content or a quoted attribute: most of what a page writes.
    if (v.kind() == Kind::String && esc.inner == Inner::None && esc.outer == Outer::HTML &&
        !esc.after_ref)
      return EscapeHTML(v.AsText(), out_);
    try {
      EmitValue(esc, v);
    } catch (const ExecError&) {
      throw;
    } catch (const lib::Error& e) {
      Fail(at, e.what());
    }
  }

  void EmitValue(const ActionEscape& esc, const Value& v) {
    if (esc.inner == Inner::Drop) return;
    if ((v.kind() == Kind::Int || v.kind() == Kind::Uint) && KeepsDigits(esc)) {
      AppendNumber(v);
      return;
    }
    bool text = v.kind() == Kind::String || v.kind() == Kind::URL;
    if (esc.inner == Inner::None) {
      if (text) {
        Put(esc, v.AsText());
      } else {
        // printed_ and escaped_ are kept between actions so that their memory is reused; each must
        // be cleared before it is filled.
        printed_.clear();
        PrintAction(v, printed_);
        Put(esc, printed_);
      }
      return;
    }
    std::string& inner = escaped_;
    inner.clear();
    // The writer gets the value itself and not its printed text, because its kind matters here.
    if (esc.inner == Inner::JSValue) {
      WriteJSValue(v, inner);
      Put(esc, inner);
      return;
    }
    std::string_view s;
    if (text) {
      s = v.AsText();
    } else {
      printed_.clear();
      PrintAction(v, printed_);
      s = printed_;
    }
    bool trusted = v.kind() == Kind::URL;
    // Inside CSS a URL value does not take this way out: it goes on to the switch below, where it
    // is normalized without a scheme check.
    if (trusted && !esc.in_css &&
        (esc.inner == Inner::URLFilter || esc.inner == Inner::URLNormalize ||
         esc.inner == Inner::URLComponent)) {
      // The program made this URL: it goes in as it stands, escaped for the attribute only.
      Put(esc, s);
      return;
    }
    // The value may finish a scheme begun earlier, so it is tested together with the URL text
    // already written: after "java", the value "script:x" is tested as "javascript:x".
    if (esc.joined_scheme && !trusted && !URLSchemeAllowed(URLTextBefore() + std::string(s))) {
      std::string refused = std::string("#").append(kRefused);
      if (esc.inner == Inner::CSSString) {
        EscapeCSSString(refused, inner);
      } else {
        inner = refused;
      }
      Put(esc, inner);
      return;
    }
    switch (esc.inner) {
      case Inner::URLFilter:
        // Here the value is tested by itself, without the text before it. A refused one is
        // replaced whole by the marker.
        if (!trusted && !URLSchemeAllowed(s)) {
          inner.append("#");
          inner.append(kRefused);
        } else {
          NormalizeURL(s, inner);
        }
        break;
      case Inner::URLNormalize:
        NormalizeURL(s, inner);
        break;
      case Inner::URLComponent:
        // Only URL values inside CSS get here with this flag set; outside CSS they were written
        // above.
        if (trusted) {
          NormalizeURL(s, inner);
        } else {
          EscapeURLComponent(s, inner);
        }
        break;
      case Inner::JSString:
        EscapeJSString(s, inner);
        break;
      case Inner::JSTemplate:
        EscapeJSTemplate(s, inner);
        break;
      case Inner::JSRegexp:
        EscapeJSRegexp(s, inner);
        break;
      case Inner::CSSValue:
        FilterCSSValue(s, inner);
        break;
      case Inner::CSSFilterString:
        if (!trusted && !URLSchemeAllowed(s)) {
          EscapeCSSString(std::string("#").append(kRefused), inner);
        } else {
          EscapeCSSString(s, inner);
        }
        break;
      case Inner::CSSString:
        EscapeCSSString(s, inner);
        break;
      case Inner::HTMLName:
        FilterHTMLName(s, inner);
        break;
      case Inner::Srcset:
        FilterSrcset(s, trusted, inner);
        break;
      // None, JSValue and Drop have returned before the switch.
      default:
        break;
    }
    Put(esc, inner);
  }

  std::string& out_;
  // Held by reference, like out_, so the caller's limits must outlive the run.
  const Limits& limits_;
  const Funcs* funcs_;
  const bool limited_;
  const Instance* inst_ = nullptr;
  // A view of the current tree's name, saved and restored together with inst_.
  std::string_view name_;
  // One stack for all the templates being walked; the current template's variables begin at
  // frame_.
  std::vector<Var> vars_;
  std::size_t frame_ = 0;
  int depth_ = 0;
  std::uint64_t steps_ = 0;
  std::string printed_;
  std::string escaped_;
};

}  // namespace

// Appends to out without clearing it, so text already there counts towards max_output. On failure
// the exception leaves what was written so far in out. Each call has its own Executor, so
// variables and counters start afresh.
void Execute(const Instance* inst, std::string& out, const Value& data, const Limits& limits,
             const Funcs* funcs) {
  Executor(out, limits, funcs).Run(inst, data);
}

}  // namespace lib::tmpl::detail
