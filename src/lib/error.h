#pragma once
// The one failure type that aborts a request: its message, and the call stack of the thread at the
// point where it was thrown (the failure reply shows it).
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

}  // namespace lib
