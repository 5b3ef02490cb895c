#pragma once
// Runs fet-cl, one run at a time, on a thread of its own: the input file goes into a new
// temporary folder, fet-cl is started there with an argument vector (no shell), its console is
// read as it runs, and the child is ended by its PID (SIGTERM, then SIGKILL) when the time limit
// passes or the run is cancelled. When FET finishes, the job's Finish reads and keeps its output;
// the temporary folder is removed afterwards, whatever the outcome.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace timetable {

enum class RunState { Idle, Running, Done, Failed, Cancelled };
std::string_view NameOf(RunState state);

struct RunStatus {
  RunState State = RunState::Idle;
  double Elapsed = 0;              // seconds since the run started (its whole length once ended)
  int Limit = 0;                   // seconds
  std::vector<std::string> Lines;  // FET's latest state lines
  int Placed = 0, Most = 0, Total = 0;
  std::string Message;  // how the run ended, in words for the page
  // FET's own words once the run has ended: its messages, then its state lines.
  std::vector<std::string> Details;
};

class Runner {
 public:
  // Called on the run's thread when fet-cl ended well: the temporary folder (holding the input
  // file "solvia.fet" and FET's output under "out/"), FET's state lines and how long it took.
  // Returns the message the page shows; a lib::Error it throws fails the run with its text.
  using Finisher = std::function<std::string(
      const std::filesystem::path& folder, const std::vector<std::string>& lines, double seconds)>;
  struct Job {
    std::string FetText;
    std::chrono::seconds Limit{120};
    Finisher Finish;
    std::string Program = "fet-cl";  // found on PATH
    // Called on the run's thread every BeatEvery while FET runs (may be empty).
    std::function<void()> Beat;
    std::chrono::seconds BeatEvery{5};
    // Called on the run's thread once the outcome is known, before Wait returns (may be empty).
    std::function<void(RunState state, const std::string& message,
                       const std::vector<std::string>& details)>
        Ended;
  };

  Runner() = default;
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;
  // Ends a run still going and waits for its thread.
  ~Runner();

  // Starts the job; when a run is going already, starts nothing and returns the refusal.
  std::optional<std::string> Start(Job job);
  // Asks the running child to end; false when nothing runs.
  bool Cancel();
  RunStatus Status() const;
  // Until the current run (if any) has ended.
  void Wait() const;
  // The PID of the running child, 0 when none (for tests).
  pid_t Child() const;

  // The name of the input file in the run's folder; FET names its output after it.
  static constexpr const char* kInputName = "solvia.fet";

 private:
  void Run(Job job);
  void Ended(RunState state, std::string message, std::vector<std::string> details);

  mutable std::mutex mutex_;
  mutable std::condition_variable ended_;
  RunStatus status_;
  std::chrono::steady_clock::time_point started_;
  bool cancel_ = false;
  pid_t child_ = 0;
  std::thread thread_;
};

// The runner the pages use: one per process.
Runner& Generation();

}  // namespace timetable
