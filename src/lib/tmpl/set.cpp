/*
 * Combines parsed files into one table of templates and runs them by name. Build picks a tree for
 * each name and hands the table to the escaper; Execute and Has then only read the finished
 * entries. The table holds raw tree pointers, so the Impl also keeps the files.
 */
#include <fmt/format.h>

#include "lib/error.h"
#include "lib/tmpl/internal/compiled.h"
#include "lib/tmpl/internal/exec.h"
#include "lib/tmpl/template.h"

namespace lib::tmpl {

struct Set::Impl {
  std::vector<std::shared_ptr<const File>> files;  // the trees live in them
  detail::Compiled compiled;
};

Set::Set(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Set::~Set() = default;

std::shared_ptr<const Set> Set::Build(std::span<const std::shared_ptr<const File>> files) {
  auto impl = std::make_unique<Impl>();
  for (const auto& file : files) {
    impl->files.push_back(file);
    for (const auto& tree : file->Trees()) {
      auto [it, added] = impl->compiled.trees.try_emplace(tree->name, tree.get());
      // With definitions "x", blank, "y" in that order, the blank one is skipped and "y" wins.
      if (!added && !tree->empty) it->second = tree.get();
    }
  }
  detail::EscapeSet(impl->compiled);
  return std::make_shared<const Set>(std::move(impl));
}

void Set::Execute(std::string& out, std::string_view name, const Value& data, const Limits& limits,
                  const Funcs* funcs) const {
  auto it = impl_->compiled.entries.find(name);
  if (it == impl_->compiled.entries.end())
    throw lib::Error(fmt::format("template: \"{}\" is undefined", name));
  // An entry can carry an error of its own, raised when that template is executed; Has still
  // reports such a name as present.
  if (!it->second.error.empty()) throw lib::Error(it->second.error);
  detail::Execute(it->second.instance, out, data, limits, funcs);
}

bool Set::Has(std::string_view name) const {
  return impl_->compiled.entries.find(name) != impl_->compiled.entries.end();
}

}  // namespace lib::tmpl
