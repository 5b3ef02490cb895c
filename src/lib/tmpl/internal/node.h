#pragma once
// The parse tree of a template file. The parser builds it, the escaper
// annotates it per context (without changing it) and the executor walks it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/tmpl/value.h"

namespace lib::tmpl {

namespace detail {

class Parser;

enum class Builtin : std::uint8_t {
  And,
  Or,
  Not,
  Len,
  Index,
  Slice,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  Print,
  Printf,
  Println,
  HTML,
  JS,
  URLQuery,
  Host,  // a function the installation declares when parsing and supplies when executing
};
bool LookupBuiltin(std::string_view name, Builtin* fn);
const char* BuiltinName(Builtin fn);

enum class NodeType : std::uint8_t {
  List,
  Text,
  Action,
  If,
  Range,
  With,
  Template,
  Break,
  Continue,
  Pipe,
  Command,
  Field,
  Chain,
  Variable,
  Dot,
  Nil,
  Bool,
  Number,
  String,
  Identifier,
};

struct Node {
  Node(NodeType t, std::uint32_t p, std::uint32_t l) : type(t), pos(p), line(l) {}
  virtual ~Node() = default;
  NodeType type;
  std::uint32_t pos;   // byte offset in the file
  std::uint32_t line;  // 1-based
};

struct ListNode : Node {
  using Node::Node;
  std::vector<Node*> nodes;
};

struct TextNode : Node {
  using Node::Node;
  std::string text;
  std::uint32_t index = 0;  // among the tree's texts
};

// A name read from records and maps (the B of .A.B), interned, with what it found in the last
// record type it met: the rows of a list are one type, so the name is looked up once per
// template, not once per row. The trees are shared by every thread that renders them, hence
// the atomic; an answer is only ever replaced by another true one.
struct Selector {
  explicit Selector(std::uint32_t name) : id(name) {}
  Selector(const Selector& other)
      : id(other.id), seen(other.seen.load(std::memory_order_relaxed)) {}
  std::uint32_t id;

  // The method or field index the name found in the record type numbered serial, if that is
  // the type it met last.
  bool Recall(std::uint32_t serial, std::uint32_t* index, bool* method) const {
    std::uint64_t s = seen.load(std::memory_order_relaxed);
    if (s >> 32 != serial) return false;
    *index = static_cast<std::uint32_t>(s) >> 1;
    *method = (s & 1) != 0;
    return true;
  }
  void Remember(std::uint32_t serial, std::uint32_t index, bool method) const {
    seen.store(std::uint64_t{serial} << 32 | std::uint64_t{index} << 1 | (method ? 1 : 0),
               std::memory_order_relaxed);
  }

 private:
  // serial << 32 | index << 1 | (1 for a method, 0 for a field); no type's serial is 0.
  mutable std::atomic<std::uint64_t> seen{0};
};

// $x or $x.A.B
struct VariableNode : Node {
  using Node::Node;
  std::vector<std::string> idents;  // idents[0] is the variable, with its $
  std::uint32_t var = 0;            // interned idents[0]
  std::vector<Selector> ids;        // idents[1..]
};

// .A.B
struct FieldNode : Node {
  using Node::Node;
  std::vector<std::string> idents;
  std::vector<Selector> ids;
};

// (pipeline).A.B
struct ChainNode : Node {
  using Node::Node;
  Node* node = nullptr;
  std::vector<std::string> idents;
  std::vector<Selector> ids;
};

struct IdentifierNode : Node {
  using Node::Node;
  std::string name;
  Builtin fn = Builtin::And;
};

struct BoolNode : Node {
  using Node::Node;
  bool value = false;
};

struct NumberNode : Node {
  using Node::Node;
  std::string text;
  Value value;
};

struct StringNode : Node {
  using Node::Node;
  std::string quoted;
  std::string text;
};

struct CommandNode : Node {
  using Node::Node;
  std::vector<Node*> args;
};

struct PipeNode : Node {
  using Node::Node;
  bool is_assign = false;
  std::vector<VariableNode*> decl;
  std::vector<CommandNode*> cmds;
  // Set when the pipeline is only a field chain such as .A.B: the common case, run directly.
  const FieldNode* field = nullptr;
};

struct ActionNode : Node {
  using Node::Node;
  PipeNode* pipe = nullptr;
  std::uint32_t index = 0;  // among the tree's actions
};

// if, range and with.
struct BranchNode : Node {
  using Node::Node;
  PipeNode* pipe = nullptr;
  ListNode* list = nullptr;
  ListNode* else_list = nullptr;
};

struct TemplateNode : Node {
  using Node::Node;
  std::string name;
  PipeNode* pipe = nullptr;
  std::uint32_t index = 0;  // among the tree's template calls
};

}  // namespace detail

// One parsed file: the template named after the file and the templates it defines.
class File {
 public:
  struct Tree {
    std::string name;
    const File* file = nullptr;
    detail::ListNode* root = nullptr;
    std::uint32_t texts = 0, actions = 0, calls = 0;
    bool empty = true;  // only white space: never replaces a definition
  };

  const std::string& Name() const { return name_; }
  const std::string& Text() const { return text_; }
  // In the order a set adds them: definitions as they close, the file's own template last.
  const std::vector<std::unique_ptr<Tree>>& Trees() const { return trees_; }

 private:
  friend class detail::Parser;
  std::string name_;
  std::string text_;
  std::vector<std::unique_ptr<detail::Node>> nodes_;
  std::vector<std::unique_ptr<Tree>> trees_;
};

namespace detail {

using Tree = File::Tree;

// The text of a node as a template would spell it, for messages.
std::string NodeString(const Node* n);

// "NAME:LINE:COL" of a node, the column counted in bytes from 0 as the error forms have it.
std::string NodeLocation(const Tree& tree, const Node* n);

}  // namespace detail

}  // namespace lib::tmpl
