#pragma once
// Template files and sets. A file is parsed once; a set gathers files in order under their
// names, with every template they define, and is immutable once built: building runs the
// contextual escaper over every template, so a set that builds renders safe HTML, and one set
// may be executed from many threads at once.
//
// Errors are lib::Error: "template: FILE:LINE: message" when parsing or building,
// "template: FILE:LINE:COL: executing "NAME" at <node>: message" when executing.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "lib/tmpl/value.h"

namespace lib::tmpl {

class File;

// A function of the installation beyond the language's own, called with its arguments. It may
// throw; the executor words the failure "error calling NAME: message". A returned text must own
// its storage (Value::OwnedText).
using Func = std::function<Value(std::span<const Value> args)>;
using Funcs = std::map<std::string, Func, std::less<>>;

// Parses one file. name is the name of the file's own template (and of the file in messages).
// host_funcs are the names of the installation's functions the file may call; any other name
// that is not the language's own is the parse error 'function "NAME" not defined'.
std::shared_ptr<const File> Parse(std::string name, std::string text,
                                  std::span<const std::string> host_funcs = {});

struct Limits {
  // Nested {{template}} calls. Structures do not count: the parser bounds their nesting in a
  // file, so only calls can go deep (a template that recurses over nested data).
  int max_depth = 1000;
  std::uint64_t max_steps = 0;   // actions and structures executed; 0 for no limit
  std::uint64_t max_output = 0;  // bytes written; 0 for no limit
};

class Set {
 public:
  // Adds the files' templates in order. A later non-empty definition of a name replaces an
  // earlier one; an empty one (white space only) never replaces a non-empty one.
  static std::shared_ptr<const Set> Build(std::span<const std::shared_ptr<const File>> files);

  // Appends the output of the template called name, with data as "." and "$", to out. On an
  // error out may hold part of the output. The data is a view, read and never copied: what it
  // refers to must stay alive and unchanged until Execute returns. funcs supplies the functions
  // declared when parsing (a call of one it lacks is an execution error); it is read, never
  // kept, so each execution may bring its own (the texts of one request's language).
  void Execute(std::string& out, std::string_view name, const Value& data,
               const Limits& limits = {}, const Funcs* funcs = nullptr) const;

  bool Has(std::string_view name) const;

  struct Impl;
  explicit Set(std::unique_ptr<Impl> impl);
  ~Set();

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace lib::tmpl
