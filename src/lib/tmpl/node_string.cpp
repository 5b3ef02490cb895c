// Nodes printed back as template text, for error messages.
#include <fmt/format.h>

#include "lib/tmpl/internal/format.h"
#include "lib/tmpl/internal/node.h"
#include "lib/tmpl/template.h"

namespace lib::tmpl::detail {

namespace {

// Declared ahead because PipeString and ArgString call each other for nested parentheses.
void PipeString(const PipeNode* p, std::string& out);

// A nested pipeline keeps its parentheses, without which (len .A) as an argument would read as two
// separate arguments.
void ArgString(const Node* n, std::string& out) {
  if (n->type == NodeType::Pipe) {
    out.push_back('(');
    PipeString(static_cast<const PipeNode*>(n), out);
    out.push_back(')');
  } else {
    out.append(NodeString(n));
  }
}

void PipeString(const PipeNode* p, std::string& out) {
  for (std::size_t i = 0; i < p->decl.size(); ++i) {
    if (i > 0) out.append(", ");
    // The first name is enough, as the parser gives a declared variable just one, with its $ sign.
    out.append(p->decl[i]->idents[0]);
  }
  if (!p->decl.empty()) out.append(p->is_assign ? " = " : " := ");
  for (std::size_t i = 0; i < p->cmds.size(); ++i) {
    if (i > 0) out.append(" | ");
    const CommandNode* c = p->cmds[i];
    for (std::size_t k = 0; k < c->args.size(); ++k) {
      if (k > 0) out.push_back(' ');
      ArgString(c->args[k], out);
    }
  }
}

// from skips names the caller has printed itself: a variable $x.a prints $x first and passes 1,
// while a field passes 0 so that its first name gets a dot too.
void Dotted(const std::vector<std::string>& idents, std::size_t from, std::string& out) {
  for (std::size_t i = from; i < idents.size(); ++i) {
    out.push_back('.');
    out.append(idents[i]);
  }
}

}  // namespace

// Rebuilds source form from the tree, so spacing is normalised and trim markers are gone, while
// numbers and strings keep the spelling they were written with.
std::string NodeString(const Node* n) {
  std::string out;
  switch (n->type) {
    case NodeType::Field:
      Dotted(static_cast<const FieldNode*>(n)->idents, 0, out);
      break;
    case NodeType::Variable: {
      const auto* v = static_cast<const VariableNode*>(n);
      out = v->idents[0];
      Dotted(v->idents, 1, out);
      break;
    }
    case NodeType::Chain: {
      const auto* c = static_cast<const ChainNode*>(n);
      ArgString(c->node, out);
      Dotted(c->idents, 0, out);
      break;
    }
    case NodeType::Dot:
      out = ".";
      break;
    case NodeType::Nil:
      out = "nil";
      break;
    case NodeType::Bool:
      out = static_cast<const BoolNode*>(n)->value ? "true" : "false";
      break;
    case NodeType::Number:
      out = static_cast<const NumberNode*>(n)->text;
      break;
    case NodeType::String:
      out = static_cast<const StringNode*>(n)->quoted;
      break;
    case NodeType::Identifier:
      out = static_cast<const IdentifierNode*>(n)->name;
      break;
    case NodeType::Pipe:
      PipeString(static_cast<const PipeNode*>(n), out);
      break;
    case NodeType::Command: {
      const auto* c = static_cast<const CommandNode*>(n);
      for (std::size_t k = 0; k < c->args.size(); ++k) {
        if (k > 0) out.push_back(' ');
        ArgString(c->args[k], out);
      }
      break;
    }
    case NodeType::Action:
      out = "{{";
      PipeString(static_cast<const ActionNode*>(n)->pipe, out);
      out.append("}}");
      break;
    case NodeType::If:
    case NodeType::Range:
    case NodeType::With: {
      const auto* b = static_cast<const BranchNode*>(n);
      // Only the opening tag is printed, without the lists inside.
      out = n->type == NodeType::If ? "{{if " : n->type == NodeType::Range ? "{{range " : "{{with ";
      PipeString(b->pipe, out);
      out.append("}}");
      break;
    }
    case NodeType::Template: {
      const auto* t = static_cast<const TemplateNode*>(n);
      out = "{{template ";
      Quote(t->name, out);
      // The pipeline is optional: {{template "x"}} has none.
      if (t->pipe) {
        out.push_back(' ');
        PipeString(t->pipe, out);
      }
      out.append("}}");
      break;
    }
    case NodeType::Break:
      out = "{{break}}";
      break;
    case NodeType::Continue:
      out = "{{continue}}";
      break;
    case NodeType::Text:
      Quote(static_cast<const TextNode*>(n)->text, out);
      break;
    // A list has no text of its own and gives an empty string.
    case NodeType::List:
      break;
  }
  return out;
}

// The line is stored in the node, but the column is worked out here from the last line break
// before it. It is a byte count from zero: with ab on the first line and cd on the second, a node
// at pos 4 has nl = 2 and column 4 - 3 = 1.
std::string NodeLocation(const Tree& tree, const Node* n) {
  std::string_view text = std::string_view(tree.file->Text()).substr(0, n->pos);
  std::size_t nl = text.rfind('\n');
  std::size_t col = nl == std::string_view::npos ? n->pos : n->pos - (nl + 1);
  return fmt::format("{}:{}:{}", tree.file->Name(), n->line, col);
}

}  // namespace lib::tmpl::detail
