// The parser of the template language: the tokens of a file into its templates' trees.
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "lib/error.h"
#include "lib/tmpl/internal/format.h"
#include "lib/tmpl/internal/lexer.h"
#include "lib/tmpl/internal/node.h"
#include "lib/tmpl/template.h"

namespace lib::tmpl {

namespace detail {

namespace {

// Bounds the recursion of the parser, the escaper and the executor on nested structures.
constexpr int kMaxNesting = 100;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

// A recursive descent parser for one file, created and dropped inside Init. The nodes it makes
// belong to the File and the trees point at them by raw pointer. A failure leaves by exception
// without restoring any state, so a Parser is of no use after a throw.
class Parser {
 public:
  static void Init(File& file, std::string name, std::string text,
                   std::span<const std::string> host_funcs) {
    // The name and text go into the file before parsing starts, since Lex reads file_.text_ and
    // error messages quote file_.name_.
    file.name_ = std::move(name);
    file.text_ = std::move(text);
    Parser parser(file, host_funcs);
    parser.Run();
  }

 private:
  Parser(File& file, std::span<const std::string> host_funcs)
      : file_(file), host_funcs_(host_funcs) {}

  // The top level of a file is itself a tree, named after the file. A define is accepted only
  // here: inside a body Action hands the keyword to Pipeline, which rejects it as unexpected.
  void Run() {
    Lexed lexed = Lex(file_.text_);
    toks_ = std::move(lexed.tokens);
    lex_error_ = std::move(lexed.error);
    root_scope_ = InternName("$");
    // Must precede the loop, because AddText and Action number their nodes through tree_.
    StartTree(file_.name_);
    ListNode* root = New<ListNode>(NodeType::List, 0, 1);
    while (true) {
      const Token& t = Next();
      if (t.type == Tok::Eof) break;
      if (t.type == Tok::Text) {
        AddText(root, t);
        continue;
      }
      // t is a left delimiter.
      std::size_t mark = i_;
      if (NextNonSpace().type == Tok::Define) {
        Definition();
        continue;
      }
      // The look for a define may have skipped spaces and has consumed a token, so both are given
      // back before Action reads them.
      i_ = mark;
      Append(root, Action());
    }
    tree_->root = root;
    // The file's own tree is added after its definitions. If one of them has the file's name,
    // blank text around it leaves that definition in force, while real content outside it is a
    // multiple definition error.
    AddTree(std::move(current_));
  }
  template <class N>
  N* New(NodeType type, std::uint32_t pos, std::uint32_t line) {
    // The file owns the node. Growing the vector moves the unique_ptrs but not the nodes, so raw
    // pointers held by other nodes stay valid. Nodes of a tree that AddTree discards live on until
    // the file goes.
    auto node = std::make_unique<N>(type, pos, line);
    N* raw = node.get();
    file_.nodes_.push_back(std::move(node));
    return raw;
  }

  [[noreturn]] void Fail(std::uint32_t line, const std::string& message) {
    throw lib::Error(fmt::format("template: {}:{}: {}", file_.name_, line, message));
  }
  [[noreturn]] void Unexpected(const Token& t, std::string_view context) {
    Fail(t.line, fmt::format("unexpected {} in {}", TokenString(t), context));
  }

  // The token list ends with Eof or Error, which repeat when read past.
  const Token& Next() {
    // Needs at least one token, as size() - 1 would wrap on an empty list. The returned reference
    // stays valid throughout parsing because toks_ is not changed after Run fills it; Control
    // relies on this to hold its keyword across a whole body.
    const Token& t = toks_[std::min(i_, toks_.size() - 1)];
    // A lexical error surfaces when parsing reaches it, so a syntax error earlier in the text is
    // reported first.
    if (t.type == Tok::Error) Fail(t.line, lex_error_);
    // Counts on even past the end, so that one Backup still undoes one Next there.
    ++i_;
    return t;
  }
  const Token& Peek() {
    const Token& t = toks_[std::min(i_, toks_.size() - 1)];
    if (t.type == Tok::Error) Fail(t.line, lex_error_);
    return t;
  }
  const Token& NextNonSpace() {
    while (Peek().type == Tok::Space) Next();
    return Next();
  }
  const Token& PeekNonSpace() {
    while (Peek().type == Tok::Space) Next();
    return Peek();
  }
  // After NextNonSpace this returns to the token itself, not to the spaces skipped before it.
  void Backup() { --i_; }
  const Token& Expect(Tok type, std::string_view context) {
    const Token& t = NextNonSpace();
    if (t.type != type) Unexpected(t, context);
    return t;
  }

  void StartTree(const std::string& name) {
    current_ = std::make_unique<Tree>();
    current_->name = name;
    current_->file = &file_;
    tree_ = current_.get();
    // A new tree sees only "$". Variables of the surrounding template are not visible in a define
    // or block body.
    vars_.assign(1, root_scope_);
    // A block inside a range starts from zero as well, so {{break}} in its body is rejected unless
    // the body has its own range. depth_ is not reset, since nesting adds up across trees.
    range_depth_ = 0;
  }

  void AddText(ListNode* list, const Token& t) {
    // Texts split only by comments or trimmed actions join into one.
    if (!list->nodes.empty() && list->nodes.back()->type == NodeType::Text) {
      static_cast<TextNode*>(list->nodes.back())->text.append(t.text);
      return;
    }
    TextNode* n = New<TextNode>(NodeType::Text, t.pos, t.line);
    n->text = t.text;
    // A joined text takes no number, so the indices match the text nodes of the tree one to one.
    n->index = tree_->texts++;
    list->nodes.push_back(n);
  }

  void Append(ListNode* list, Node* n) {
    if (n) list->nodes.push_back(n);
  }

  // A definition read later in the same file may not replace a non-empty one; across files the
  // set applies the replacement rule.
  void AddTree(std::unique_ptr<Tree> tree) {
    tree->empty = IsEmpty(tree->root);
    for (auto& old : file_.trees_) {
      if (old->name != tree->name) continue;
      if (old->empty) {
        // The replacement takes the old tree's place in the list, and an empty tree gives way even
        // to another empty one.
        old = std::move(tree);
      } else if (!tree->empty) {
        Fail(tree->root->line,
             fmt::format("template: multiple definition of template \"{}\"", tree->name));
      }
      // Reached with an empty newcomer too, which is dropped: after {{define "a"}}x{{end}}{{define
      // "a"}} {{end}} the body of a is still x.
      return;
    }
    file_.trees_.push_back(std::move(tree));
  }

  // A body counts as empty when it has no nodes or just blank text. One action is enough to make
  // it non-empty, even if it would print nothing.
  static bool IsEmpty(const ListNode* list) {
    for (const Node* n : list->nodes) {
      if (n->type != NodeType::Text) return false;
      for (char c : static_cast<const TextNode*>(n)->text)
        if (!IsSpace(c) && c != '\v' && c != '\f') return false;
    }
    return true;
  }

  void Nest(std::uint32_t line) {
    // Level 100 passes and level 101 fails. Controls, blocks and parentheses count, and so does
    // every {{else if}}, because Control calls itself before it unnests: a top-level if may carry
    // 99 of them, and the next one fails.
    if (++depth_ > kMaxNesting) Fail(line, "structures nested too deeply");
  }
  void Unnest() { --depth_; }

  // {{define "name"}} ... {{end}}, after the keyword.
  void Definition() {
    const Token& name = NextNonSpace();
    if (name.type != Tok::String && name.type != Tok::RawString) Unexpected(name, "define clause");
    std::string n = StringValue(name);
    Expect(Tok::RightDelim, "define clause");
    NestedTree(n, name.line, "define clause");
  }

  // The body of a define or block clause up to its {{end}}, as the tree `name`; the tree being
  // parsed is taken up again after it.
  void NestedTree(const std::string& name, std::uint32_t line, const char* clause) {
    // Everything StartTree overwrites is set aside first. Without this, text after a {{block}}
    // would land in the wrong tree and lose its variables and its range.
    auto outer = std::move(current_);
    Tree* outer_tree = tree_;
    auto outer_vars = vars_;
    int outer_range = range_depth_;
    StartTree(name);
    Tok end;
    ListNode* body = ItemList(&end);
    // ItemList stops at either keyword, so an else has to be ruled out here. The doubled braces
    // are format escapes: the message shows {{else}}.
    if (end != Tok::End) Fail(line, fmt::format("unexpected {{{{else}}}} in {}", clause));
    Expect(Tok::RightDelim, "end");
    tree_->root = body;
    // Hands over current_ before the outer tree is moved back into it; tree_ is stale until it is
    // reset below.
    AddTree(std::move(current_));
    current_ = std::move(outer);
    tree_ = outer_tree;
    vars_ = std::move(outer_vars);
    range_depth_ = outer_range;
  }

  // The nodes up to an {{end}} or {{else}}, whose keyword is left in *end.
  ListNode* ItemList(Tok* end) {
    ListNode* list = New<ListNode>(NodeType::List, Peek().pos, Peek().line);
    while (true) {
      const Token& t = Next();
      if (t.type == Tok::Text) {
        AddText(list, t);
        continue;
      }
      // A body has to be closed by a keyword, so the end of the file here means a missing {{end}}.
      if (t.type == Tok::Eof) Fail(t.line, "unexpected EOF");
      std::size_t mark = i_;
      const Token& k = NextNonSpace();
      if (k.type == Tok::End || k.type == Tok::Else) {
        *end = k.type;
        // The position is just after the keyword. The caller must consume the right delimiter, or
        // for an else first look for a following if or with.
        return list;
      }
      i_ = mark;
      Append(list, Action());
    }
  }

  // After a left delimiter.
  Node* Action() {
    // Each case that returns has consumed the input up to and including its right delimiter, or up
    // to its {{end}} for structures with a body.
    const Token& t = NextNonSpace();
    switch (t.type) {
      case Tok::Block:
        return Block(t);
      case Tok::Break:
      case Tok::Continue: {
        const char* word = t.type == Tok::Break ? "{{break}}" : "{{continue}}";
        if (range_depth_ == 0) Fail(t.line, fmt::format("{} outside {{{{range}}}}", word));
        const Token& d = NextNonSpace();
        if (d.type != Tok::RightDelim) Unexpected(d, word);
        return New<Node>(t.type == Tok::Break ? NodeType::Break : NodeType::Continue, t.pos,
                         t.line);
      }
      case Tok::Else:
        // ItemList takes else and end before calling Action, so these two cases are reached from
        // the top level, where nothing is open to close.
        Fail(t.line, "unexpected {{else}}");
      case Tok::End:
        Fail(t.line, "unexpected {{end}}");
      case Tok::If:
        return Control(t, NodeType::If);
      case Tok::Range:
        return Control(t, NodeType::Range);
      case Tok::With:
        return Control(t, NodeType::With);
      case Tok::Template:
        return TemplateCall(t);
      default: {
        // The token belongs to the pipeline, which has to read it again as its first operand or
        // declaration.
        Backup();
        const Token& first = Peek();
        ActionNode* a = New<ActionNode>(NodeType::Action, first.pos, first.line);
        a->pipe = Pipeline("command", Tok::RightDelim);
        a->index = tree_->actions++;
        return a;
      }
    }
  }

  BranchNode* Control(const Token& keyword, NodeType type) {
    Nest(keyword.line);
    const char* context = type == NodeType::If ? "if" : type == NodeType::Range ? "range" : "with";
    // Variables declared in the pipeline, as in {{with $x := .A}}, stay visible in both bodies and
    // are dropped together at the end.
    std::size_t scope = vars_.size();
    BranchNode* b = New<BranchNode>(type, keyword.pos, keyword.line);
    b->pipe = Pipeline(context, Tok::RightDelim);
    // Raised after the pipeline and lowered before the else body, so {{break}} in the {{else}} of
    // a range needs a further range around it.
    if (type == NodeType::Range) ++range_depth_;
    Tok end;
    b->list = ItemList(&end);
    if (type == NodeType::Range) --range_depth_;
    if (end == Tok::Else) {
      const Token& next = PeekNonSpace();
      // The kinds must match. {{else with}} in an if, or {{else if}} in a range, falls to the
      // other branch and fails there for want of a right delimiter.
      if ((type == NodeType::If && next.type == Tok::If) ||
          (type == NodeType::With && next.type == Tok::With)) {
        // {{else if}} and {{else with}} nest a structure that shares this one's {{end}}.
        const Token& k = Next();
        b->else_list = New<ListNode>(NodeType::List, k.pos, k.line);
        // The inner call consumes the shared {{end}}, so none is expected here. For {{if
        // .A}}x{{else if .B}}y{{end}} the else list of the outer node holds a single If node with
        // the body y.
        b->else_list->nodes.push_back(Control(k, type));
      } else {
        Expect(Tok::RightDelim, "else");
        b->else_list = ItemList(&end);
        if (end != Tok::End) Fail(keyword.line, fmt::format("expected end; found {{{{else}}}}"));
        Expect(Tok::RightDelim, "end");
      }
    } else {
      Expect(Tok::RightDelim, "end");
    }
    vars_.resize(scope);
    Unnest();
    return b;
  }

  TemplateNode* TemplateCall(const Token& keyword) {
    const Token& name = NextNonSpace();
    if (name.type != Tok::String && name.type != Tok::RawString)
      Unexpected(name, "template clause");
    TemplateNode* t = New<TemplateNode>(NodeType::Template, keyword.pos, keyword.line);
    t->name = StringValue(name);
    t->index = tree_->calls++;
    // The pipeline is optional: {{template "a"}} ends here and leaves t->pipe as it was
    // constructed.
    if (NextNonSpace().type != Tok::RightDelim) {
      Backup();
      t->pipe = Pipeline("template clause", Tok::RightDelim);
    }
    return t;
  }

  // {{block "name" pipeline}} body {{end}}: defines name and calls it.
  TemplateNode* Block(const Token& keyword) {
    Nest(keyword.line);
    const Token& name = NextNonSpace();
    if (name.type != Tok::String && name.type != Tok::RawString) Unexpected(name, "block clause");
    TemplateNode* t = New<TemplateNode>(NodeType::Template, keyword.pos, keyword.line);
    t->name = StringValue(name);
    t->index = tree_->calls++;
    // Unlike in a template call, a pipeline is required: Pipeline fails when it finds no command.
    // It is parsed in the outer tree and may use that tree's variables, which the body cannot.
    t->pipe = Pipeline("block clause", Tok::RightDelim);

    NestedTree(t->name, keyword.line, "block clause");
    Unnest();
    return t;
  }

  // Reads commands until the token `end`, which it consumes: a right delimiter for an action, a
  // right parenthesis for a nested pipeline. The other closer is reported as unexpected, which
  // catches unbalanced parentheses.
  PipeNode* Pipeline(std::string_view context, Tok end) {
    const Token& first = PeekNonSpace();
    PipeNode* pipe = New<PipeNode>(NodeType::Pipe, first.pos, first.line);
    Declarations(pipe, context);
    while (true) {
      const Token& t = NextNonSpace();
      if (t.type == end) {
        if (pipe->cmds.empty()) Fail(t.line, fmt::format("missing value for {}", context));
        // The first stage may be a plain value, later ones may not: {{1 | print}} passes and
        // {{print | 1}} fails at stage 2. Reading args[0] relies on Command rejecting a command
        // without arguments.
        for (std::size_t i = 1; i < pipe->cmds.size(); ++i) {
          switch (pipe->cmds[i]->args[0]->type) {
            case NodeType::Bool:
            case NodeType::Dot:
            case NodeType::Nil:
            case NodeType::Number:
            case NodeType::String:
              Fail(pipe->cmds[i]->line,
                   fmt::format("non executable command in pipeline stage {}", i + 1));
            default:
              break;
          }
        }
        // Marks a pipeline that is just a field path, such as {{.A.B}}. A declaration, a second
        // stage or a further argument rules it out. The pointer shares the node already held by
        // the command.
        if (pipe->decl.empty() && pipe->cmds.size() == 1 && pipe->cmds[0]->args.size() == 1 &&
            pipe->cmds[0]->args[0]->type == NodeType::Field)
          pipe->field = static_cast<const FieldNode*>(pipe->cmds[0]->args[0]);
        return pipe;
      }
      switch (t.type) {
        case Tok::Bool:
        case Tok::Char:
        case Tok::Dot:
        case Tok::Field:
        case Tok::Identifier:
        case Tok::Number:
        case Tok::Nil:
        case Tok::RawString:
        case Tok::String:
        case Tok::Variable:
        case Tok::LeftParen:
          // The token can start an operand, so it is given back for Command to read.
          Backup();
          pipe->cmds.push_back(Command());
          break;
        default:
          Unexpected(t, context);
      }
    }
  }

  // A leading variable may be a declaration or an ordinary operand, as in {{$x}} or {{$x.Name}}.
  // The next token decides, and without an operator or comma everything read is given back.
  void Declarations(PipeNode* pipe, std::string_view context) {
    std::size_t mark = i_;
    const Token& v = NextNonSpace();
    if (v.type != Tok::Variable) {
      i_ = mark;
      return;
    }
    const Token& op = NextNonSpace();
    if (op.type == Tok::Declare || op.type == Tok::Assign) {
      pipe->is_assign = op.type == Tok::Assign;
      pipe->decl.push_back(DeclaredVariable(v, pipe->is_assign));
      return;
    }
    // Two variables are allowed for range alone, as in {{range $i, $v := .List}}. The test
    // compares the context text that Control passes, so the two spellings must stay the same.
    if (op.type == Tok::Comma && context == "range") {
      const Token& v2 = NextNonSpace();
      if (v2.type != Tok::Variable) Fail(v2.line, "range can only initialize variables");
      const Token& op2 = NextNonSpace();
      if (op2.type != Tok::Declare && op2.type != Tok::Assign) Unexpected(op2, "range");
      pipe->is_assign = op2.type == Tok::Assign;
      pipe->decl.push_back(DeclaredVariable(v, pipe->is_assign));
      pipe->decl.push_back(DeclaredVariable(v2, pipe->is_assign));
      return;
    }
    if (op.type == Tok::Comma) Fail(op.line, fmt::format("too many declarations in {}", context));
    i_ = mark;
  }

  VariableNode* DeclaredVariable(const Token& t, bool assign) {
    VariableNode* v = New<VariableNode>(NodeType::Variable, t.pos, t.line);
    v->idents.emplace_back(t.text);
    v->var = InternName(t.text);
    // An assignment needs a variable already in scope. A declaration pushes its id even if the
    // name exists, so cutting vars_ back at the end of an inner structure removes the inner entry
    // and leaves the outer one.
    if (assign) {
      UseVariable(t, v->var);
    } else {
      vars_.push_back(v->var);
    }
    return v;
  }

  void UseVariable(const Token& t, std::uint32_t id) {
    for (std::uint32_t v : vars_)
      if (v == id) return;
    Fail(t.line, fmt::format("undefined variable \"{}\"", t.text));
  }

  CommandNode* Command() {
    const Token& first = PeekNonSpace();
    CommandNode* cmd = New<CommandNode>(NodeType::Command, first.pos, first.line);
    while (true) {
      PeekNonSpace();
      // A null operand is no error: in {{.A }} the space leads to another round, where Operand
      // finds the delimiter, leaves it unread and returns null.
      if (Node* operand = Operand()) cmd->args.push_back(operand);
      // Reads without skipping spaces, because operands must be separated by one: "a""b" is
      // rejected.
      const Token& t = Next();
      if (t.type == Tok::Space) continue;
      if (t.type == Tok::RightDelim || t.type == Tok::RightParen) {
        // The closer is left for Pipeline, which checks that it is the one it waits for. A pipe is
        // consumed, and the next command starts after it.
        Backup();
      } else if (t.type != Tok::Pipe) {
        Unexpected(t, "operand");
      }
      break;
    }
    if (cmd->args.empty()) Fail(first.line, "empty command");
    return cmd;
  }

  Node* Operand() {
    Node* node = Term();
    // Spaces are not skipped, so $x.Name is one operand while $x .Name is two.
    if (!node || Peek().type != Tok::Field) return node;
    std::vector<std::string> fields;
    while (Peek().type == Tok::Field) fields.emplace_back(Next().text.substr(1));
    switch (node->type) {
      case NodeType::Field: {
        auto* f = static_cast<FieldNode*>(node);
        for (auto& name : fields) {
          // The id is taken first because the move on the next line empties the name.
          f->ids.emplace_back(InternName(name));
          f->idents.push_back(std::move(name));
        }
        return f;
      }
      case NodeType::Variable: {
        auto* v = static_cast<VariableNode*>(node);
        for (auto& name : fields) {
          // For a variable, idents starts with the variable itself and ids does not: $x.A.B gives
          // three idents and two ids, with the id of $x in var.
          v->ids.emplace_back(InternName(name));
          v->idents.push_back(std::move(name));
        }
        return v;
      }
      case NodeType::Bool:
      case NodeType::String:
      case NodeType::Number:
      case NodeType::Nil:
      case NodeType::Dot: {
        std::string quoted;
        Quote(NodeString(node), quoted);
        Fail(node->line, fmt::format("unexpected . after term {}", quoted));
      }
      // Function names and parenthesized pipelines have no field list of their own, so (index .L
      // 0).Name becomes a chain around the pipeline.
      default: {
        ChainNode* c = New<ChainNode>(NodeType::Chain, node->pos, node->line);
        c->node = node;
        for (auto& name : fields) {
          c->ids.emplace_back(InternName(name));
          c->idents.push_back(std::move(name));
        }
        return c;
      }
    }
  }

  // Returns null with the token unread when it starts no term, which Command depends on to see the
  // closer or pipe.
  Node* Term() {
    const Token& t = NextNonSpace();
    switch (t.type) {
      case Tok::Identifier: {
        Builtin fn = Builtin::Host;
        // Builtins are looked up first, so a host function of the same name does not replace one.
        // On a miss LookupBuiltin leaves fn at Host.
        if (!LookupBuiltin(t.text, &fn) && !IsHostFunc(t.text))
          Fail(t.line, fmt::format("function \"{}\" not defined", t.text));
        IdentifierNode* n = New<IdentifierNode>(NodeType::Identifier, t.pos, t.line);
        n->name = t.text;
        n->fn = fn;
        return n;
      }
      case Tok::Dot:
        return New<Node>(NodeType::Dot, t.pos, t.line);
      case Tok::Nil:
        return New<Node>(NodeType::Nil, t.pos, t.line);
      case Tok::Variable: {
        VariableNode* v = New<VariableNode>(NodeType::Variable, t.pos, t.line);
        v->idents.emplace_back(t.text);
        v->var = InternName(t.text);
        UseVariable(t, v->var);
        return v;
      }
      case Tok::Field: {
        FieldNode* f = New<FieldNode>(NodeType::Field, t.pos, t.line);
        f->idents.emplace_back(t.text.substr(1));
        f->ids.emplace_back(InternName(f->idents.back()));
        return f;
      }
      case Tok::Bool: {
        BoolNode* b = New<BoolNode>(NodeType::Bool, t.pos, t.line);
        b->value = t.text == "true";
        return b;
      }
      case Tok::Char:
      case Tok::Number:
        return NumberLiteral(t);
      case Tok::LeftParen: {
        Nest(t.line);
        PipeNode* p = Pipeline("parenthesized pipeline", Tok::RightParen);
        Unnest();
        return p;
      }
      case Tok::String:
      case Tok::RawString: {
        StringNode* s = New<StringNode>(NodeType::String, t.pos, t.line);
        // The source form with its quotes is kept next to the decoded value.
        s->quoted = t.text;
        s->text = StringValue(t);
        return s;
      }
      default:
        Backup();
        return nullptr;
    }
  }

  std::string StringValue(const Token& t) {
    // Drops one quote at each end. Raw strings are then copied as they stand, so a backslash
    // followed by n remains two characters.
    std::string_view inner = t.text.substr(1, t.text.size() - 2);
    if (t.type == Tok::RawString) return std::string(inner);
    std::string out;
    if (!Unescape(inner, '"', out)) Fail(t.line, fmt::format("malformed quoted string {}", t.text));
    return out;
  }

  NumberNode* NumberLiteral(const Token& t) {
    NumberNode* n = New<NumberNode>(NodeType::Number, t.pos, t.line);
    n->text = t.text;
    if (t.type == Tok::Char) {
      std::string s;
      std::uint32_t r = 0;
      std::string_view inner = t.text.substr(1, t.text.size() - 2);
      bool ok = Unescape(inner, '\'', s) && !s.empty();
      if (ok && s.size() == 1) {
        // The cast keeps a byte above 127 from turning negative where char is signed.
        r = static_cast<unsigned char>(s[0]);
      } else if (ok) {
        // The decoded character has to cover all the bytes, so 'ab' is malformed while a single
        // multibyte character passes.
        ok = DecodeRune(s, &r) == s.size();
      }
      if (!ok) Fail(t.line, fmt::format("malformed character constant: {}", t.text));
      n->value = Value::Int(r);
      return n;
    }
    std::string_view text = t.text;
    // The prefix is searched for anywhere in the text, so a sign may precede it, as in -0x1F.
    bool hex = text.size() > 2 && (text.find("0x") != std::string_view::npos ||
                                   text.find("0X") != std::string_view::npos);
    // In hexadecimal e is a digit, so 0x1e is an integer and p marks an exponent; in decimal 1e3
    // is a float.
    bool floaty = hex ? text.find_first_of("pP.") != std::string_view::npos
                      : text.find_first_of(".eE") != std::string_view::npos;
    bool ok = floaty ? ParseFloat(text, &n->value) : ParseInteger(text, &n->value);
    if (!ok) Fail(t.line, fmt::format("illegal number syntax: \"{}\"", text));
    return n;
  }

  bool IsHostFunc(std::string_view name) const {
    return std::find(host_funcs_.begin(), host_funcs_.end(), name) != host_funcs_.end();
  }

  File& file_;
  // A view of the caller's names, which need to live only until Init returns.
  std::span<const std::string> host_funcs_;
  std::string lex_error_;
  std::vector<Token> toks_;
  std::size_t i_ = 0;
  std::unique_ptr<Tree> current_;
  // Points at the tree owned by current_ and has to be set again whenever that one is moved away.
  Tree* tree_ = nullptr;
  // The ids of the variables in scope, outermost first. Duplicates are harmless, since UseVariable
  // just asks whether an id is present.
  std::vector<std::uint32_t> vars_;
  std::uint32_t root_scope_ = 0;
  int range_depth_ = 0;
  int depth_ = 0;
};

// Writes *fn on a match and leaves it untouched otherwise.
bool LookupBuiltin(std::string_view name, Builtin* fn) {
  static const std::pair<std::string_view, Builtin> kFuncs[] = {
      {"and", Builtin::And},     {"or", Builtin::Or},         {"not", Builtin::Not},
      {"len", Builtin::Len},     {"index", Builtin::Index},   {"slice", Builtin::Slice},
      {"eq", Builtin::Eq},       {"ne", Builtin::Ne},         {"lt", Builtin::Lt},
      {"le", Builtin::Le},       {"gt", Builtin::Gt},         {"ge", Builtin::Ge},
      {"print", Builtin::Print}, {"printf", Builtin::Printf}, {"println", Builtin::Println},
      {"html", Builtin::HTML},   {"js", Builtin::JS},         {"urlquery", Builtin::URLQuery},
  };
  for (const auto& [n, f] : kFuncs) {
    if (n == name) {
      *fn = f;
      return true;
    }
  }
  return false;
}

const char* BuiltinName(Builtin fn) {
  static const char* const kNames[] = {
      "and", "or", "not",   "len",    "index",   "slice", "eq", "ne",       "lt",  "le",
      "gt",  "ge", "print", "printf", "println", "html",  "js", "urlquery", "host"};
  // The enumerator's value is the index, so the names must stay in the order of Builtin, and a new
  // enumerator needs its name at the same place.
  return kNames[static_cast<int>(fn)];
}

}  // namespace detail

std::shared_ptr<const File> Parse(std::string name, std::string text,
                                  std::span<const std::string> host_funcs) {
  // The trees keep a raw pointer to the file, so it gets its final address on the heap before
  // parsing. If parsing throws, the partly filled file is released here and the caller gets just
  // the error.
  auto file = std::make_shared<File>();
  detail::Parser::Init(*file, std::move(name), std::move(text), host_funcs);
  return file;
}

}  // namespace lib::tmpl
