#pragma once
// The template functions.
#include <span>
#include <stdexcept>

#include "lib/tmpl/internal/node.h"
#include "lib/tmpl/value.h"

namespace lib::tmpl::detail {

// A function that failed; the executor words it "error calling NAME: message".
class CallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// false, 0, nil, the empty text and an empty list or map are false.
bool IsTrue(const Value& v);

// A value read out of another keeps the other's storage alive.
inline void KeepWithin(Value& child, const Value& parent) {
  if (parent.Owner() && !child.Owner()) child.KeepAlive(parent.Owner());
}
inline Value Within(Value child, const Value& parent) {
  KeepWithin(child, parent);
  return child;
}

// Throws ArgumentError when fn cannot take n arguments.
void CheckArity(Builtin fn, std::size_t n);

// Every function but and and or, which the executor runs itself since they stop early.
// Throws CallError, or ArgumentError for an argument of the wrong type.
Value CallBuiltin(Builtin fn, std::span<const Value> args);

}  // namespace lib::tmpl::detail
