#pragma once
// The one failure type that aborts a request: its message, and the call stack of the thread at the
// point where it was thrown (the failure reply shows it). Throwing records only the return
// addresses; turning them into function names and source lines is DescribeStack's work.
//
// The stack is an opaque value: what records and describes it lives in error.cpp alone, so the
// many files that throw a failure do not parse the stack library.
#include <memory>
#include <stdexcept>
#include <string>

namespace lib {

// The return addresses of a thread's stack at one point. Copies share the addresses (they are
// never changed once taken), so copying a failure is cheap and cannot throw; a copy may travel
// to, and be described on, any thread.
class CallStack {
 public:
  // No frames at all.
  CallStack() = default;

  // The calling thread's stack, from the caller of Here outwards.
  [[gnu::noinline]] static CallStack Here();

  bool Empty() const { return frames_ == nullptr; }

 private:
  friend std::string DescribeStack(const CallStack& stack);
  struct Frames;
  std::shared_ptr<const Frames> frames_;
};

class Error : public std::runtime_error {
 public:
  // Records the stack of the throwing thread, from this constructor outwards.
  explicit Error(const std::string& message);

  const CallStack& Stack() const { return stack_; }

 private:
  CallStack stack_;
};

// The stack as one line per frame, " 0# function at file:line" (or "in module" where the source
// is unknown), each ending in a line feed; "" for an empty stack. The symbol tables are read once
// for the whole process and the text of recent addresses is kept, within a bound, so a
// description costs the same on every thread and memory stays flat however many failures there
// are. Safe from any thread.
std::string DescribeStack(const CallStack& stack);

}  // namespace lib
