#include "lib/error.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include <boost/stacktrace/stacktrace.hpp>

namespace lib {

struct CallStack::Frames {
  boost::stacktrace::stacktrace stack;
};

CallStack CallStack::Here() {
  CallStack here;
  // Skips this function's own frame.
  boost::stacktrace::stacktrace stack(1, static_cast<std::size_t>(-1));
  if (!stack.empty()) here.frames_ = std::make_shared<const Frames>(Frames{std::move(stack)});
  return here;
}

Error::Error(const std::string& message) : std::runtime_error(message), stack_(CallStack::Here()) {}

namespace {

// The symbolizer keeps its reading of the binary's debug information per thread, tens of
// megabytes that are never given back. Every description therefore runs on one thread of its
// own, which reads them once; callers wait for their text.
class Describer {
 public:
  Describer() : thread_([this] { Run(); }) { thread_.detach(); }

  std::string Describe(const boost::stacktrace::stacktrace& stack) {
    std::packaged_task<std::string()> task([this, &stack] { return Text(stack); });
    std::future<std::string> text = task.get_future();
    {
      std::lock_guard lock(mu_);
      queue_.push_back(std::move(task));
    }
    queued_.notify_one();
    return text.get();
  }

 private:
  // Enough for the frames of every distinct failure a server meets; past it the cache starts over
  // rather than grow.
  static constexpr std::size_t kCachedFrames = 8192;

  void Run() {
    for (;;) {
      std::packaged_task<std::string()> task;
      {
        std::unique_lock lock(mu_);
        queued_.wait(lock, [this] { return !queue_.empty(); });
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
    }
  }

  const std::string& FrameText(const boost::stacktrace::frame& frame) {
    auto found = cache_.find(frame.address());
    if (found != cache_.end()) return found->second;
    if (cache_.size() >= kCachedFrames) cache_.clear();
    return cache_.emplace(frame.address(), boost::stacktrace::to_string(frame)).first->second;
  }

  std::string Text(const boost::stacktrace::stacktrace& stack) {
    std::string text;
    std::size_t index = 0;
    for (const boost::stacktrace::frame& frame : stack) {
      if (index < 10) text += ' ';
      text += std::to_string(index++);
      text += "# ";
      text += FrameText(frame);
      text += '\n';
    }
    return text;
  }

  std::mutex mu_;
  std::condition_variable queued_;
  std::deque<std::packaged_task<std::string()>> queue_;
  std::unordered_map<const void*, std::string> cache_;  // the describing thread's alone
  std::thread thread_;
};

}  // namespace

std::string DescribeStack(const CallStack& stack) {
  if (stack.Empty()) return "";
  // Never destroyed: its thread waits for work until the process ends, and a failure described
  // while static objects are torn down still finds it.
  static Describer* describer = new Describer;
  return describer->Describe(stack.frames_->stack);
}

}  // namespace lib
