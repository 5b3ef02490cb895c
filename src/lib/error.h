#pragma once
// The one failure type that aborts a request: its message, and the call stack of the thread at the
// point where it was thrown (the failure reply shows it). Throwing records only the return
// addresses; turning them into function names and source lines is DescribeStack's work.
#include <stdexcept>
#include <string>

#include <boost/stacktrace/stacktrace.hpp>

namespace lib {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message)
      : std::runtime_error(message), stack_(boost::stacktrace::stacktrace()) {}

  const boost::stacktrace::stacktrace& Stack() const { return stack_; }

 private:
  boost::stacktrace::stacktrace stack_;
};

// The stack as one line per frame, " 0# function at file:line" (or "in module" where the source
// is unknown), each ending in a line feed. The symbol tables are read once for the whole process
// and the text of recent addresses is kept, within a bound, so a description costs the same on
// every thread and memory stays flat however many failures there are. Safe from any thread.
std::string DescribeStack(const boost::stacktrace::stacktrace& stack);

}  // namespace lib
